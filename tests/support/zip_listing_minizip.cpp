// Under Wine no Python or Info-ZIP can be started, so minizip's reader and writer, which share no
// code with the writer under test, stand in for them.
#include <minizip/ioapi.h>
#include <minizip/iowin32.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>

#include "tests/support/zip_listing.h"

namespace {

// The wide Win32 callbacks take the file name as UTF-16, which is what path::c_str() yields on
// Windows.
zlib_filefunc64_def WideFileFunctions() {
  zlib_filefunc64_def functions;
  fill_win32_filefunc64W(&functions);
  return functions;
}

std::string Octal(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lo", value);
  return text;
}

// Appends the current entry's decompressed bytes to *content. The loop ends on 0 at the end of the
// data or on a negative error code, so count is tested too; the close comes first in that test so
// that it also runs after a failed read.
bool ReadCurrent(unzFile archive, std::string* content) {
  if (unzOpenCurrentFile(archive) != UNZ_OK) return false;
  char buffer[65536];
  int count;
  while ((count = unzReadCurrentFile(archive, buffer, sizeof buffer)) > 0) {
    content->append(buffer, static_cast<std::size_t>(count));
  }
  // Closing checks the CRC of what was read against the stored one.
  return unzCloseCurrentFile(archive) == UNZ_OK && count == 0;
}

}  // namespace

namespace test_support {

// Walks the central directory entry by entry, reading contents back unless kDirectory is asked
// for. One bad entry rejects the whole archive.
std::optional<std::vector<ListedEntry>> ListZip(const std::filesystem::path& archive,
                                                ZipRead read, std::string* why) {
  zlib_filefunc64_def functions = WideFileFunctions();
  unzFile file = unzOpen2_64(archive.c_str(), &functions);
  if (file == nullptr) {
    if (why) *why = "cannot open " + archive.string();
    return std::nullopt;
  }
  std::vector<ListedEntry> entries;
  int status = unzGoToFirstFile(file);
  while (status == UNZ_OK) {
    unz_file_info64 info;
    // The format stores a name's length in 16 bits, so 65535 bytes and a terminator fit.
    char name[65536];
    if (unzGetCurrentFileInfo64(file, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      // status is still UNZ_OK here, so the test after the loop reports the failure.
      break;
    }
    ListedEntry entry;
    entry.name.assign(name, info.size_filename);
    entry.flags = static_cast<unsigned>(info.flag);
    entry.utf8Flag = (info.flag & 0x800) != 0;
    entry.method = static_cast<int>(info.compression_method);
    entry.size = info.uncompressed_size;
    entry.crc = static_cast<std::uint32_t>(info.crc);
    char date[32];
    // minizip gives the full year but counts months from 0, so January's 0 becomes 01.
    std::snprintf(date, sizeof date, "%04u-%02u-%02uT%02u:%02u:%02u", info.tmu_date.tm_year,
                  info.tmu_date.tm_mon + 1, info.tmu_date.tm_mday, info.tmu_date.tm_hour,
                  info.tmu_date.tm_min, info.tmu_date.tm_sec);
    entry.date = date;
    // The high byte is the host: 0x0314 gives 3, which is Unix.
    entry.system = static_cast<int>(info.version >> 8);
    // Unix writers keep the mode in the upper 16 bits: 0x81A40000 gives 0x81A4, printed as 100644.
    entry.mode = Octal(info.external_fa >> 16);
    if (read != ZipRead::kDirectory) {
      if (!ReadCurrent(file, &entry.content)) {
        if (why) *why = "entry " + entry.name + " does not read back";
        unzClose(file);
        return std::nullopt;
      }
      // Replaces the stored CRC with one computed from the bytes read, which must happen before
      // kCheck drops them.
      entry.crc =
          static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()),
                                           static_cast<uInt>(entry.content.size())));
      if (read == ZipRead::kCheck) entry.content.clear();
    }
    entries.push_back(std::move(entry));
    status = unzGoToNextFile(file);
  }
  unzClose(file);
  if (status != UNZ_END_OF_LIST_OF_FILE) {
    if (why) *why = "the central directory of " + archive.string() + " does not read";
    return std::nullopt;
  }
  return entries;
}

bool SecondReaderAccepts(const std::filesystem::path& archive) {
  // The default kContent mode makes this decompress the entries and check their CRCs.
  return ListZip(archive).has_value();
}

bool WriteZip(const std::filesystem::path& archive,
              const std::vector<std::pair<std::string, std::string>>& entries) {
  zlib_filefunc64_def functions = WideFileFunctions();
  zipFile file = zipOpen2_64(archive.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (file == nullptr) return false;
  bool ok = true;
  for (const auto& [name, content] : entries) {
    zip_fileinfo info{};
    // After a first failure the short circuit skips the remaining entries.
    ok = ok &&
         zipOpenNewFileInZip64(file, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                               Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
         zipWriteInFileInZip(file, content.data(), static_cast<unsigned>(content.size())) ==
             ZIP_OK &&
         zipCloseFileInZip(file) == ZIP_OK;
  }
  // zipClose stands first so that the archive is closed even when an entry failed.
  return zipClose(file, nullptr) == ZIP_OK && ok;
}

std::vector<std::string> Names(const std::vector<ListedEntry>& entries) {
  std::vector<std::string> names;
  for (const ListedEntry& entry : entries) names.push_back(entry.name);
  return names;
}

}  // namespace test_support
