# The programs, each built from the folder of its name: the one list that
# the build, the tests, the fuzz targets' own build, the packages and
# tools/core_check.sh and tools/layer_check.sh take them from. A new
# program is added here, and to the C++ table of the tests
# (tests/support/programs.h), which a test holds to this list.
set(WENDMARK_PROGRAMS basefix postscan roster menuconv cfgsync)
