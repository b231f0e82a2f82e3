/*
 * Streams a seekable zip through libarchive one entry at a time, filters each name, creates
 * directories beneath the contained root, and writes each file into a temporary that is committed
 * beside its target only after all its data has arrived. One ExpansionBudget covers the whole
 * archive: each header counts as an entry, and each block's end offset is checked before it is
 * written. An entry's first data block is read before its name is filtered, so an unsupported or
 * unreadable entry stops the archive even when its name would be skipped. Any failure returns at
 * once, and files committed before it stay.
 */
#include "lib/zip_extract.hpp"

#include "lib/archive_reader.hpp"
#include "lib/atomic_file.hpp"
#include "lib/text.hpp"

#include <archive_entry.h>

#include <optional>

namespace vantor {

namespace fs = std::filesystem;

namespace {

// Copies `prefix` and appends `components`; neither input is changed.
std::vector<std::string> joined(const std::vector<std::string>& prefix, const std::vector<std::string>& components) {
  std::vector<std::string> out = prefix;
  out.insert(out.end(), components.begin(), components.end());
  return out;
}

}  // namespace

Status extract_zip(int archive_fd, const ContainedDir& root, const std::vector<std::string>& prefix,
                   const ZipRules& rules) {
  ArchiveReader reader(archive_read_new());
  archive_read_support_format_zip_seekable(reader.get());
  // 65536 is the block size libarchive uses when reading from the descriptor.
  if (archive_read_open_fd(reader.get(), archive_fd, 65536) != ARCHIVE_OK) {
    return error("{}: {}", rules.open_label, archive_text(reader.get()));
  }

  ExpansionBudget budget(rules.limits);
  // A budget refusal is reported under the entry label, like any other entry failure.
  auto over_budget = [&](const CommandError& refusal) { return error("{}: {}", rules.entry_label, refusal.text); };
  bool first = true;
  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // A failure on the very first header means the archive itself cannot be read, so it takes the
    // open label; later failures take the entry label. Warnings pass through.
    if (rc < ARCHIVE_WARN) return error("{}: {}", first ? rules.open_label : rules.entry_label, archive_text(reader.get()));
    first = false;
    // Counted before the name is examined, so skipped entries (directories, META-INF, escaping
    // names) still use up the entry limit.
    if (auto counted = budget.entry(); !counted) return over_budget(counted.error());
    const char* raw = archive_entry_pathname(entry);
    std::string name = raw != nullptr ? raw : "";

    // Opening the entry: a method the reader lacks, or encryption, fails before any data arrives.
    if (!zip_entry_stored_or_deflated(reader.get())) {
      return error("{}: Compression method not supported", rules.entry_label);
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    // Read before the name filters below, so a data error on an entry that would be skipped still
    // fails the archive.
    rc = archive_read_data_block(reader.get(), &block, &size, &offset);
    bool data_failed = rc != ARCHIVE_OK && rc != ARCHIVE_EOF;
    // A failing read that still delivered bytes is left to the loop below, which writes those
    // bytes before it reports the failure.
    if (data_failed && size == 0) return error("{}: {}", rules.entry_label, archive_text(reader.get()));

    // Either kind of slash marks a directory, so "a\" counts as one too.
    bool directory = !name.empty() && (name.back() == '/' || name.back() == '\\');
    if (directory && rules.skip_directories) continue;
    // Absolute names, and names whose ".." climbs above the top, stay outside.
    if (name.empty() || name.front() == '/') continue;
    auto components = split_components(name);
    if (rules.skip_meta_inf && !components.empty() && components.front() == "META-INF") continue;
    if (!normalize_components(components)) continue;
    auto beneath = joined(prefix, components);
    auto output = root.path_of(beneath);

    if (directory) {
      auto made = root.directory(beneath, true);
      if (!made) {
        if (made.error().escapes) return unsafe_path(join_components(beneath));
        return error("create {}: {}", path_display(output), os_error_text(made.error().errnum));
      }
      continue;
    }
    // A file name that normalises to no components would name the prefix itself, so it is refused
    // as a directory.
    if (components.empty()) return error("write {}: {}", path_display(output), os_error_text(EISDIR));
    // `beneath` is split into the parent's components and the final name; the parent (prefix
    // directories included) is created only here.
    std::string file_name = beneath.back();
    beneath.pop_back();
    auto parent = root.directory(beneath, true);
    if (!parent) {
      if (parent.error().escapes) return unsafe_path(join_components(joined(beneath, {file_name})));
      return error("create {}: {}", path_display(output.parent_path()), os_error_text(parent.error().errnum));
    }
    // A declared size is checked before any data is written, so an oversized entry is refused up
    // front; the loop below still checks the real offsets.
    if (archive_entry_size_is_set(entry)) {
      if (auto declared = budget.reach(static_cast<std::uint64_t>(archive_entry_size(entry))); !declared) {
        return over_budget(declared.error());
      }
    }
    // With the default of -1, the temporary goes into the file's own parent directory.
    int temp_dir = rules.temp_dir_fd >= 0 ? rules.temp_dir_fd : parent->get();
    auto file = AtomicFile::create_at(temp_dir, file_name, 0666);
    if (!file) return error("write {}: {}", path_display(output), file.error().text);

    auto extract_failure = [&](const std::string& cause) {
      return error("extract {}: {}", path_display(output), cause);
    };
    if (archive_entry_filetype(entry) == AE_IFLNK && archive_entry_symlink(entry) != nullptr) {
      // A stored link becomes a file that holds its target text, as its data says.
      auto written = file->write(archive_entry_symlink(entry));
      if (!written) return extract_failure(written.error().text);
    }
    while (rc == ARCHIVE_OK || (data_failed && size > 0)) {
      if (size > 0) {
        // The block's end within the entry is checked: 4096 bytes at offset 8192 reach 12288.
        if (auto reached = budget.reach(static_cast<std::uint64_t>(offset) + size); !reached) return over_budget(reached.error());
        auto written = file->write_at(std::string_view(static_cast<const char*>(block), size), offset);
        if (!written) return extract_failure(written.error().text);
      }
      if (data_failed) return extract_failure(archive_text(reader.get()));
      rc = archive_read_data_block(reader.get(), &block, &size, &offset);
      data_failed = rc != ARCHIVE_OK && rc != ARCHIVE_EOF;
      if (data_failed && size == 0) return extract_failure(archive_text(reader.get()));
    }
    // Reached only after the entry's data ended without error, and before the commit.
    budget.close_entry();
    // The temporary folder and the target may be on two file systems (a mount inside the instance).
    auto committed = file->commit_anywhere(parent->get(), file_name);
    if (!committed) return error("write {}: {}", path_display(output), committed.error().text);
  }
  return {};
}

}  // namespace vantor
