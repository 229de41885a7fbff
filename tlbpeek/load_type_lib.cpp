/*
 * Turns a path or a block of bytes into an open type library. LoadTypeLib settles which file and
 * resource are meant and reads the file, LoadTypeLibFromBytes takes the resource out of an
 * executable, and LoadStandaloneTypeLib picks the reader by the library's format. Failures travel
 * back as result codes.
 */
#include "tlbpeek/load_type_lib.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "tlbpeek/msft_library.h"
#include "tlbpeek/pe_resource.h"
#include "tlbpeek/sltg_library.h"

namespace tlbpeek {

namespace {

constexpr std::uint32_t kDefaultResource = 1;

// The error_code overload reports trouble as false instead of throwing, so an unreadable path
// counts as no file.
bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Splits "file\N" into the file and N; false when the path has no such end.
bool SplitResourceSuffix(const std::string& path, std::string* file, std::uint32_t* id) {
  std::size_t slash = path.rfind('\\');
  // Both sides of the last backslash must be non-empty: "a.dll\2" splits into "a.dll" and 2, while
  // "\2" and "a.dll\" are refused.
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) return false;
  std::uint64_t value = 0;
  for (std::size_t i = slash + 1; i < path.size(); ++i) {
    char c = path[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Resource ids are 16-bit; larger numbers can match nothing.
    if (value > 0xFFFF) value = 0x10000;
  }
  *file = path.substr(0, slash);
  *id = static_cast<std::uint32_t>(value);
  return true;
}

HRESULT ReadFile(const std::filesystem::path& path, std::vector<std::uint8_t>* bytes) {
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return kCantLoadLibrary;
  // Checked before the buffer is sized, so an oversized file costs no memory.
  if (size > kMaxFileSize) return kOutOfMemory;
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return kCantLoadLibrary;
  bytes->resize(static_cast<std::size_t>(size));
  stream.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size));
  // A file that shrank while being read is read only as far as it goes.
  bytes->resize(static_cast<std::size_t>(stream.gcount()));
  return kOk;
}

}  // namespace

HRESULT LoadStandaloneTypeLib(std::vector<std::uint8_t> bytes, std::unique_ptr<ITypeLib>* library) {
  if (IsMsftLibrary(bytes)) {
    return OpenMsftLibrary(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)),
                           library);
  }
  if (IsSltgLibrary(bytes)) {
    return OpenSltgLibrary(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)),
                           library);
  }
  return kCantLoadLibrary;
}

HRESULT LoadTypeLibFromBytes(std::vector<std::uint8_t> bytes, std::uint32_t resourceId,
                             std::unique_ptr<ITypeLib>* library) {
  if (!IsExecutable(bytes)) return LoadStandaloneTypeLib(std::move(bytes), library);
  std::span<const std::uint8_t> resource;
  if (!FindTypeLibResource(bytes, resourceId, &resource)) return kCantLoadLibrary;
  // The span points into bytes, so the resource is copied into a vector that the opened library
  // can own.
  return LoadStandaloneTypeLib(std::vector<std::uint8_t>(resource.begin(), resource.end()),
                               library);
}

HRESULT LoadTypeLib(const std::string& path, std::unique_ptr<ITypeLib>* library) {
  std::string file = path;
  std::uint32_t resourceId = kDefaultResource;
  // The whole path is tried first, so an existing file whose name ends in a backslash and digits
  // is not split.
  if (!IsRegularFile(file) && !SplitResourceSuffix(path, &file, &resourceId)) {
    return kCantLoadLibrary;
  }
  if (!IsRegularFile(file)) return kCantLoadLibrary;
  std::vector<std::uint8_t> bytes;
  HRESULT result = ReadFile(file, &bytes);
  if (Failed(result)) return result;
  return LoadTypeLibFromBytes(std::move(bytes), resourceId, library);
}

}  // namespace tlbpeek
