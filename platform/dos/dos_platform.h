// What the files of the DOS platform share: DOS's error codes, the calls
// more than one of them makes, and the platform's class, whose members are
// defined by concern:
//   platform.cpp  errors, the shared calls, the instance
//   files.cpp     data files by handle, and the names in the directory
//   memory.cpp    the near heap and the tables in DOS memory blocks
//   console.cpp   the standard streams, the process and the charsets
#ifndef WENDMARK_PLATFORM_DOS_DOS_PLATFORM_H_
#define WENDMARK_PLATFORM_DOS_DOS_PLATFORM_H_

#include <cstddef>
#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/platform.h"

namespace wm::dos {

// DOS's error codes, as int 21h returns them in AX.
namespace doserr {
constexpr std::uint16_t kInvalidFunction = 0x01;
constexpr std::uint16_t kFileNotFound = 0x02;
constexpr std::uint16_t kPathNotFound = 0x03;
constexpr std::uint16_t kTooManyOpen = 0x04;
constexpr std::uint16_t kAccessDenied = 0x05;
constexpr std::uint16_t kInvalidHandle = 0x06;
constexpr std::uint16_t kNoMemory = 0x08;
constexpr std::uint16_t kInvalidDrive = 0x0F;
constexpr std::uint16_t kWriteProtect = 0x13;
constexpr std::uint16_t kSharing = 0x20;
constexpr std::uint16_t kLock = 0x21;
constexpr std::uint16_t kDiskFull = 0x27;
constexpr std::uint16_t kFileExists = 0x50;
constexpr std::uint16_t kNoMoreFiles = 0x12;
}  // namespace doserr

// The project's error number for a DOS error code.
int errno_of(std::uint16_t code);

// IOCTL 4400h's device information: bit 7 a device, bits 0 and 1 the
// console's input and output.
constexpr std::uint16_t kIsDevice = 0x80;
constexpr std::uint16_t kIsConsole = 0x03;

// The handle's device information; false with DOS's code in `error`.
bool device_info(std::uint16_t handle, std::uint16_t& info, std::uint16_t& error);

// All of `size` bytes to the handle, at its position.
bool write_all(std::uint16_t handle, const std::uint8_t* p, std::size_t size, int& error);

// Function 3Eh. A caller that cannot act on a failure leaves it unread.
bool close_handle(std::uint16_t handle, int& error);

class DosPlatform final : public Platform {
 public:
  Handle open(std::string_view name, OpenMode mode, int& error) override;
  // A file that is not there is made under its temporary name
  // (platform/dos/fresh.h).
  Handle open_written(std::string_view name, OpenMode mode, UntrustedLink& untrusted,
                      int& error) override;
  bool finish_new(Handle h, bool keep, int& error) override;
  bool status(Handle h, FileStatus& st, int& error) override;
  bool status(std::string_view name, FileStatus& st, int& error) override;
  // read() and write() go through a far block per handle
  // (platform/dos/staging.h); read_at() never does.
  std::int64_t read(Handle h, std::span<std::uint8_t> to, int& error) override;
  std::int64_t read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset,
                       int& error) override;
  bool write(Handle h, std::span<const std::uint8_t> from, int& error) override;
  bool finish_writes(Handle h, int& error) override;
  bool seek(Handle h, std::uint64_t offset, int& error) override;
  bool truncate(Handle h, std::uint64_t length, int& error) override;
  bool close(Handle h, int& error) override;
  bool has_entry(std::string_view name) override;
  bool list_names(NameVisitor& visitor, int& error) override;

  bool write_standard(Stream s, std::span<const char> bytes, int& error) override;
  // Standard output through a far block, as a data file's writes.
  bool write_standard_behind(Stream s, std::span<const char> bytes, int& error) override;
  bool finish_standard(Stream s, int& error) override;
  bool is_terminal(Stream s) override;
  std::string_view describe(int error) override;

  void* allocate(std::size_t bytes, int& error) override;
  void release(void* block) override;
  TableBlock allocate_table(std::size_t bytes, int& error) override;
  void release_table(TableBlock table) override;
  void copy_to_table(TableBlock table, std::size_t offset,
                     std::span<const std::uint8_t> from) override;
  void copy_from_table(TableBlock table, std::size_t offset, std::span<std::uint8_t> to) override;
  // Small: every buffer comes out of the program's one segment, which has
  // 11 KiB to spare in postscan. A file's buffer holds a whole USERS.BBS
  // record (1,016 bytes), the most a program reads at once; its reads and
  // writes go through a far block. So do standard output's, between the
  // programs' flushes; its buffer is 4 KiB where DOS has plenty free
  // (plenty_free()), 512 bytes otherwise.
  std::size_t file_buffer_size() override { return 1024; }
  std::size_t output_buffer_size() override { return plenty_free(4096) ? 4096 : 512; }

  bool prepare_process() override;
  bool arguments(int, char**, std::span<const std::string_view>& words) override;
  const char* environment(const char* name) override;
  // As DOS's own commands do.
  bool takes_slash_help() override { return true; }

  bool byte_texts(std::string_view from, std::string_view to, ByteTexts& texts) override;
  bool is_text(std::string_view text, std::string_view charset) override;
  bool locale_charset(CharsetName& charset) override;
};

}  // namespace wm::dos

#endif  // WENDMARK_PLATFORM_DOS_DOS_PLATFORM_H_
