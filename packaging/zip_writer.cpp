#include "packaging/zip_writer.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "packaging/zip_container.h"
#include "packaging/zip_entry_encoder.h"
#include "packaging/zip_entry_name.h"
#include "packaging/zip_file_io.h"
#include "platform/file_system.h"

namespace packaging {

namespace {

constexpr std::size_t kPieceSize = 1 << 20;
constexpr std::uint64_t kZip64Threshold = 0xF0000000u;

class SerialZipWriter final : public ZipWriter {
 public:
  explicit SerialZipWriter(std::unique_ptr<ZipContainer> container)
      : m_container(std::move(container)) {}

  int AddEntry(std::u16string_view entryName, std::u16string_view sourcePath) override {
    if (!m_container) return -1;
    std::unique_ptr<SourceFile> source = SourceFile::Open(platform::NativePath(sourcePath));
    if (!source) {
      Report(0, true);
      return -1;
    }
    StoredEntryName name = MakeStoredEntryName(entryName);
    ZipEntryHeader header;
    header.utf8Name = name.utf8;
    header.modified = source->modified();
    header.zip64 = source->size() >= kZip64Threshold;
    const bool store = IsCompressedType(name.bytes);
    header.method = store ? ZipMethod::kStored : ZipMethod::kDeflated;
    header.name = std::move(name.bytes);

    std::vector<std::uint8_t>& input = m_input;
    std::vector<std::uint8_t>& output = m_output;
    std::uint32_t crc = 0;
    std::uint64_t offset = 0;
    std::size_t window = 0;
    bool begun = false;
    for (;;) {
      const long long count = source->ReadAt(offset, input.data() + window, kPieceSize);
      if (count < 0) {
        if (!begun) {
          Report(0, true);
          return -1;
        }
        m_failed = true;
        break;
      }
      const auto size = static_cast<std::size_t>(count);
      const bool last = size < kPieceSize || offset + size >= source->size();
      if (!begun) {
        if (!m_container->BeginEntry(header)) return -1;
        begun = true;
      }
      const std::uint8_t* piece = input.data() + window;
      crc = Crc32(crc, piece, size);
      if (store) {
        m_container->Write(piece, size);
      } else {
        const std::size_t encoded = m_encoder.DeflatePiece(input.data(), window, piece, size, last,
                                                           output.data(), output.size());
        if (encoded == SIZE_MAX) {
          m_failed = true;
          break;
        }
        m_container->Write(output.data(), encoded);
      }
      offset += size;
      if (last) break;
      const std::size_t keep = std::min<std::size_t>(kDeflateWindow, window + size);
      std::memmove(input.data(), input.data() + window + size - keep, keep);
      window = keep;
    }
    m_container->EndEntry(crc, offset);
    Report(offset, false);
    return m_container->failed() ? -1 : 0;
  }

  int Close() override {
    if (!m_container) return -1;
    const bool closed = m_container->Close();
    m_container.reset();
    return closed && !m_failed ? 0 : -1;
  }

  void SetProgressCallback(std::function<void(const ZipProgress&)> callback) override {
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
  }

  ZipProgress Progress() const override {
    std::lock_guard lock(m_mutex);
    return m_progress;
  }

 private:
  void Report(std::uint64_t bytes, bool skipped) {
    std::function<void(const ZipProgress&)> callback;
    ZipProgress progress;
    {
      std::lock_guard lock(m_mutex);
      if (skipped) {
        ++m_progress.entriesSkipped;
      } else {
        ++m_progress.entriesWritten;
        m_progress.bytesRead += bytes;
      }
      progress = m_progress;
      callback = m_callback;
    }
    if (callback) callback(progress);
  }

  std::unique_ptr<ZipContainer> m_container;
  EntryEncoder m_encoder;
  std::vector<std::uint8_t> m_input = std::vector<std::uint8_t>(kDeflateWindow + kPieceSize);
  std::vector<std::uint8_t> m_output =
      std::vector<std::uint8_t>(EntryEncoder::PieceBound(kPieceSize));
  bool m_failed = false;
  mutable std::mutex m_mutex;
  ZipProgress m_progress;
  std::function<void(const ZipProgress&)> m_callback;
};

}  // namespace

std::unique_ptr<ZipWriter> ZipWriter::Create(std::u16string_view path) {
  std::unique_ptr<ZipContainer> container = ZipContainer::Create(platform::NativePath(path));
  if (!container) return nullptr;
  return std::make_unique<SerialZipWriter>(std::move(container));
}

}  // namespace packaging
