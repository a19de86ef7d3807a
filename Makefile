# Thin wrapper over CMake and CTest.
BUILD ?= build
# ARCH=arm64, armhf, i386 or s390x: build, test, deb and lintian act on the
# Linux cross build of that architecture in build-<arch>/, made with
# cmake/linux-<arch>.cmake, its programs and tests run under qemu-user
# (docs/cross.md).
ARCH ?=
NATIVE_BUILD := $(BUILD)
CROSS_CMAKE =
ifneq ($(ARCH),)
ifeq ($(wildcard cmake/linux-$(ARCH).cmake),)
$(error ARCH=$(ARCH): no cmake/linux-$(ARCH).cmake (arm64, armhf, i386 or s390x))
endif
BUILD := build-$(ARCH)
# The toolchain is read on the first configure only; given again, CMake
# warns that it went unused.
CROSS_CMAKE = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DCMAKE_TOOLCHAIN_FILE=cmake/linux-$(ARCH).cmake)
endif
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all build build-tests test test-asan clean install uninstall

all: build

# The programs, and the tests when GoogleTest is installed.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CROSS_CMAKE)
	cmake --build $(BUILD) -j $(JOBS)

# The same with the tests, which then must be buildable.
build-tests:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWENDMARK_TESTS=ON $(CROSS_CMAKE)
	cmake --build $(BUILD) -j $(JOBS)

test: build-tests
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite again, programs and tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DWENDMARK_SANITIZE=ON -DWENDMARK_TESTS=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The programs of $(BUILD) (make them first) and their manual pages, below
# PREFIX; and their removal. What install put in place is listed in
# $(INSTALLED), which only these two targets write, outside the build so
# that make clean keeps it: cmake --install's own
# $(BUILD)/install_manifest.txt is written over by every install from the
# build, the suite's and cpack's among them, so it tells what the last of
# them did, which may be a test's temporary tree or the .deb's /usr/bin.
PREFIX ?= /usr/local
INSTALLED ?= installed-files.txt
install:
	@test -x $(BUILD)/bin/basefix || { echo "make install: nothing built in $(BUILD)/; run make first" >&2; exit 1; }
	cmake --install $(BUILD) --strip --prefix $(PREFIX)
	cat $(BUILD)/install_manifest.txt $(wildcard $(INSTALLED)) | sort -u > $(INSTALLED).new
	mv $(INSTALLED).new $(INSTALLED)
	@# Run with sudo, cmake's list would be root's, and the suite's install
	@# could not write it again.
	rm -f $(BUILD)/install_manifest.txt

uninstall:
	@test -f $(INSTALLED) || { echo "make uninstall: no $(INSTALLED), so nothing installed by make install" >&2; exit 1; }
	xargs -d '\n' rm -f < $(INSTALLED)
	rm -f $(INSTALLED)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WINDOWS_BUILD) $(DEMO_BUILD) $(DOS_BUILD)

.PHONY: cross test-cross cross-arch cross-libc

# The five programs cross-built for ARCH into build-<arch>/bin/; the whole
# suite cross-built and run under qemu-user, and every program run it makes
# compared with the same run of the native build's suite
# (tests/cross/compare.py).
cross: cross-arch build
NATIVE_CASES = $(abspath $(NATIVE_BUILD))/cross-cases
CROSS_CASES = $(abspath $(BUILD))/cases
test-cross: cross-arch cross-libc build-tests
	$(MAKE) build-tests ARCH= BUILD=$(NATIVE_BUILD)
	rm -rf $(NATIVE_CASES) $(CROSS_CASES)
	WENDMARK_RECORD_CASES=$(CROSS_CASES) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	WENDMARK_RECORD_CASES=$(NATIVE_CASES) ctest --test-dir $(NATIVE_BUILD) -L process -j $(JOBS) >/dev/null || \
	  { echo "make test-cross: the native suite failed (make test shows why)" >&2; exit 1; }
	python3 tests/cross/compare.py $(NATIVE_CASES) $(CROSS_CASES)

# The target's C library package, for its iconv modules (cmake/cross-libc.sh).
cross-libc: cross-arch
	cmake/cross-libc.sh $(ARCH) $(BUILD)/libc6

cross-arch:
	@test -n "$(ARCH)" || { echo "make $(MAKECMDGOALS): give ARCH=arm64, armhf, i386 or s390x" >&2; exit 1; }

.PHONY: deb lintian

# The Debian package of the programs make builds, in $(BUILD)/package/ (where
# cpack -G DEB puts it too); and lintian's verdict on it, which must hold
# no error and no warning.
deb: $(if $(ARCH),cross-libc) build
	rm -rf $(BUILD)/package
	cd $(BUILD) && cpack -G DEB

lintian: deb
	lintian --fail-on error,warning --display-info $(BUILD)/package/*.deb

.PHONY: demo bench

# Runs the five programs on a generated sample BBS under $(DEMO_BUILD)/demo.
# Only the programs and the sample generator are built, in a build of their
# own, and its log is shown only when the build fails.
DEMO_BUILD ?= build-demo
demo:
	@mkdir -p $(DEMO_BUILD)
	@echo "Building the five programs in $(DEMO_BUILD)/ ..."
	@{ cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWENDMARK_TESTS=OFF && \
	   cmake --build $(DEMO_BUILD) -j $(JOBS) --target demo_programs; } \
	   >$(DEMO_BUILD)/build.log 2>&1 || \
	 { cat $(DEMO_BUILD)/build.log; echo "make demo: the build failed (log: $(DEMO_BUILD)/build.log)" >&2; exit 1; }
	@tools/demo.sh $(DEMO_BUILD)

# Benchmarks on the largest bases the formats allow; writes bench/RESULTS.md.
bench: build
	bench/run.sh $(BUILD)

.PHONY: memcheck

# The process-level tests again, each program run under valgrind's memcheck:
# any error or definite leak fails the test that ran it.
MEMCHECK = valgrind -q --error-exitcode=88 --leak-check=full --errors-for-leak-kinds=definite
memcheck: build-tests
	WENDMARK_TEST_WRAPPER="$(MEMCHECK)" ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L process

.PHONY: fuzz

# The fuzz targets, built with clang into build-fuzz/, each run for
# FUZZ_SECONDS seconds (FUZZ_TARGETS="roster cfgsync" picks some).
FUZZ_SECONDS ?= 30
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run.sh

.PHONY: windows test-windows package-windows

# Native 64-bit Windows console programs, cross-built with mingw-w64 into
# $(WINDOWS_BUILD)/bin/<program>.exe; the suite built the same way and run
# under wine; and a zip of the programs with their manual pages as text.
WINDOWS_BUILD ?= build-windows
# The toolchain is read on the first configure only; given again, CMake
# warns that it went unused.
WINDOWS_CMAKE = cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	$(if $(wildcard $(WINDOWS_BUILD)/CMakeCache.txt),,-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
windows:
	$(WINDOWS_CMAKE) -DWENDMARK_TESTS=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

test-windows:
	$(WINDOWS_CMAKE) -DWENDMARK_TESTS=ON
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)

package-windows: windows
	cmake --build $(WINDOWS_BUILD) --target text_pages
	cd $(WINDOWS_BUILD) && cpack -G ZIP

.PHONY: dos test-dos package-dos bench-dos

# Real-mode MS-DOS programs, built with clang and ld.lld into
# $(DOS_BUILD)/bin/<PROGRAM>.COM; the suite's program runs replayed in
# DOSBox and compared with the Linux build's; and a zip for a DOS machine.
DOS_BUILD ?= build-dos
DOS_CMAKE = cmake -S . -B $(DOS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386.cmake \
	-DCMAKE_BUILD_TYPE=MinSizeRel
dos:
	$(DOS_CMAKE)
	cmake --build $(DOS_BUILD) -j $(JOBS)

# The Linux suite's process-level tests again, each program run recorded;
# the runs DOS can express replayed in DOSBox and in DOSBox-X, and the
# cases only DOS has. DOSBox-X is the npm package "emulators" (WebAssembly,
# run under Node), installed into the build tree on first use.
DOS_CASES = $(abspath $(DOS_BUILD))/cases
DOSBOXX_VERSION = 8.4.2
DOSBOXX = $(DOS_BUILD)/dosboxx/node_modules/emulators
$(DOSBOXX)/package.json:
	mkdir -p $(DOS_BUILD)/dosboxx
	npm install --prefix $(DOS_BUILD)/dosboxx --no-audit --no-fund emulators@$(DOSBOXX_VERSION)
test-dos: build-tests dos $(DOSBOXX)/package.json
	rm -rf $(DOS_CASES)
	WENDMARK_RECORD_CASES=$(DOS_CASES) ctest --test-dir $(BUILD) -L process -j $(JOBS) --output-on-failure
	python3 tests/dos/replay.py --cases $(DOS_CASES) --dos $(DOS_BUILD) --work $(DOS_BUILD)/dosbox \
		--linux $(BUILD)/bin --samplebbs $(BUILD)/tools/samplebbs --dosboxx $(DOSBOXX) --jobs $(JOBS)

package-dos: dos
	cmake --build $(DOS_BUILD) --target package_dos

# The five programs in DOSBox on the largest base, in emulated time at a
# fixed cycle count, each against a least-work DOS program of bench/dos/;
# and each program's memory need: the section "On DOS" of bench/RESULTS.md.
# BENCH_RUNS sets the rounds (5).
bench-dos: build dos
	python3 bench/dos.py $(BUILD) $(DOS_BUILD) $(BENCH_RUNS)
