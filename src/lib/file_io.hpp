#pragma once
// Whole-file reads and writes on descriptors, retrying interrupted and short transfers.

#include "lib/handles.hpp"
#include "lib/result.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace vantor {

// The file's bytes; none when it does not exist; otherwise the OS error text as the error.
Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path);

// A file the launcher keeps its own data in: its bytes when it is a regular file (links followed) of
// at most `max_bytes`; none when it does not exist. It is opened without blocking, so a FIFO or a
// device in its place is refused ("not a regular file") instead of waited on or read without end,
// and a file over the bound is refused ("larger than the {} limit", the bound in MiB or KiB)
// without reading it. Otherwise the OS error text as the error.
Result<std::optional<std::string>> read_regular_file_if_exists(const std::filesystem::path& path, std::size_t max_bytes);

// The same for a descriptor already open (O_NONBLOCK is cleared for the read); `fd` is not closed.
Result<std::string> read_regular_file(int fd, std::size_t max_bytes);

// The bound's text: "32 MiB", "64 KiB", or bytes.
std::string size_limit_text(std::size_t bytes);

// Writes every byte to `fd`; otherwise the OS error text as the error.
Status write_all(int fd, std::string_view bytes);

// Reads `fd` to its end through a buffer of `BufferSize` bytes, handing each chunk to `chunk`; a
// `chunk` that answers false stops the reading early. Answers 0 at the end or stop, or the errno of
// the read that failed.
template <std::size_t BufferSize = 65536, typename OnChunk>
int read_to_end(int fd, OnChunk&& chunk) {
  char buffer[BufferSize];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    std::string_view bytes(buffer, static_cast<std::size_t>(n));
    if constexpr (std::is_same_v<std::invoke_result_t<OnChunk&, std::string_view>, bool>) {
      if (!chunk(bytes)) return 0;
    } else {
      chunk(bytes);
    }
  }
}

// Creates or empties the file `name` in the directory `dir_fd` for writing (0666 before the umask,
// `extra_flags` added), never through a link: a link at the name is replaced by the file. Log files
// are opened this way, so a link planted at a log's name cannot make the launcher empty what it
// points at. A FIFO, a device or a socket there is replaced the same way (a FIFO is never waited
// on). The error is the OS text.
Result<UniqueFd> open_log_file(int dir_fd, const std::string& name, int extra_flags = 0);

// Creates the directory with its parents, with the "create {}: {}" text; an existing directory is fine.
Status create_dir_all(const std::filesystem::path& dir);

// Writes every byte to `fd` from `offset` on, leaving the file position alone; otherwise the OS
// error text as the error.
Status pwrite_all(int fd, std::string_view bytes, off_t offset);

}  // namespace vantor
