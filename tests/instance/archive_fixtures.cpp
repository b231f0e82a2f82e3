#include "instance/archive_fixtures.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vantor::test {

namespace {

using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;
using Entry = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

la_ssize_t append(archive*, void* user, const void* buffer, size_t length) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

std::string write_all(Writer writer, const std::vector<ArchiveEntry>& entries) {
  std::string out;
  if (archive_write_open(writer.get(), &out, nullptr, &append, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer.get()));
  }
  for (const auto& e : entries) {
    Entry entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    switch (e.type) {
      case ArchiveEntry::Type::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.data.size()));
        break;
      case ArchiveEntry::Type::directory:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case ArchiveEntry::Type::symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.link.c_str());
        break;
      case ArchiveEntry::Type::hardlink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.link.c_str());
        archive_entry_set_size(entry.get(), 0);
        break;
    }
    archive_entry_set_perm(entry.get(), e.mode);
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
      throw std::runtime_error(archive_error_string(writer.get()));
    }
    if (e.type == ArchiveEntry::Type::file && !e.data.empty()) {
      archive_write_data(writer.get(), e.data.data(), e.data.size());
    }
  }
  archive_write_close(writer.get());
  return out;
}

}  // namespace

std::string make_zip(const std::vector<ArchiveEntry>& entries, bool stored) {
  Writer writer(archive_write_new(), &archive_write_free);
  archive_write_set_format_zip(writer.get());
  archive_write_set_options(writer.get(), stored ? "zip:compression=store" : "zip:compression=deflate");
  archive_write_set_bytes_in_last_block(writer.get(), 1);
  return write_all(std::move(writer), entries);
}

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  Writer writer(archive_write_new(), &archive_write_free);
  archive_write_set_format_pax_restricted(writer.get());
  archive_write_add_filter_gzip(writer.get());
  return write_all(std::move(writer), entries);
}

std::string gzip_bytes(const std::string& bytes) {
  Writer writer(archive_write_new(), &archive_write_free);
  archive_write_set_format_raw(writer.get());
  archive_write_add_filter_gzip(writer.get());
  return write_all(std::move(writer), {file_entry("data", bytes)});
}

std::string tar_header(const std::string& name, std::uint64_t size) {
  std::string block(512, '\0');
  auto put = [&](std::size_t at, const std::string& text) { block.replace(at, text.size(), text); };
  put(0, name.substr(0, 99));
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  char field[16];
  std::snprintf(field, sizeof field, "%011llo", static_cast<unsigned long long>(size));
  put(124, field);
  put(136, "14000000000");
  put(148, "        ");
  block[156] = '0';
  put(257, "ustar");
  put(263, "00");
  unsigned sum = 0;
  for (unsigned char c : block) sum += c;
  std::snprintf(field, sizeof field, "%06o", sum);
  put(148, field);
  block[154] = '\0';
  block[155] = ' ';
  return block;
}

std::string fake_java_script(const std::string& version) {
  return "#!/bin/sh\n"
         "echo 'openjdk version \"" + version + "\" 2024-01-16' >&2\n"
         "echo 'OpenJDK Runtime Environment Temurin (build " + version + "+13)' >&2\n"
         "echo 'OpenJDK 64-Bit Server VM Temurin (build " + version + "+13, mixed mode, sharing)' >&2\n";
}

}  // namespace vantor::test
