// Taken entries whose data the workers copy straight from the earlier package, and large files
// whose check is shared between workers: the archive is still the fresh pack's bytes, or fails.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/file_io.h"
#include "platform/process.h"
#include "tests/support/temp_tree.h"
#include "zip/earlier_package.h"
#include "zip/package_reader.h"
#include "zip/zip_writer.h"
#include "zip/zip_writer_test_support.h"

namespace zip {
namespace {

using namespace std::string_view_literals;

// Sees what the writer reads of one entry.
class Recorder final : public EntryObserver {
 public:
  void Data(const std::uint8_t* data, std::size_t size) override {
    content.append(reinterpret_cast<const char*>(data), size);
  }
  void Restart() override {
    content.clear();
    ended = false;
  }
  void End() override {
    ended = true;
    if (onEnd) onEnd();
  }

  std::string content;
  bool ended = false;
  std::function<void()> onEnd;
};

platform::FileStamp StampOf(const std::u16string& path) {
  platform::FileLocator locator(platform::OpenFileLimit());
  int error = 0;
  const platform::ReadableFile file = platform::ReadableFile::Open(locator.Locate(path), &error);
  platform::FileStamp stamp;
  EXPECT_TRUE(file && file.Stamp(&stamp)) << error;
  return stamp;
}

// A file made from now on has a later change time than the file at path: the file system's clock
// may count in ticks of several milliseconds.
void WaitForTheClockToPass(const fs::path& folder, const std::u16string& path) {
  const platform::FileStamp stamp = StampOf(path);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int error = 0;
    const fs::path probe = folder / "clock-probe";
    platform::WritableFile file = platform::WritableFile::Open(
        platform::Utf8ToUtf16(Utf8(probe)), platform::WritableFile::Mode::kCreate, &error);
    platform::FileStamp now;
    ASSERT_TRUE(file && file.Stamp(&now)) << error;
    if (now.changed > stamp.changed) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Where the clip's data starts in a package.
std::size_t ClipData(const std::string& package) {
  for (const PackageEntry& entry : ReadPackage(package).entries) {
    if (entry.name != "demo/clip.bin") continue;
    const auto at = static_cast<std::size_t>(entry.localOffset);
    const auto length = [&](std::size_t offset) {
      return static_cast<unsigned char>(package[at + offset]) |
             static_cast<std::size_t>(static_cast<unsigned char>(package[at + offset + 1])) << 8;
    };
    return at + 30 + length(26) + length(28);
  }
  ADD_FAILURE() << "no clip";
  return 0;
}

class ZipWriterSharedReuseTest : public ZipWriterTest {
 protected:
  // The clip is stored, and larger than the data a check keeps in memory: its data is copied by
  // a worker. The album is above the size whose check is shared.
  void SetUp() override {
    ZipWriterTest::SetUp();
    Write("clip.bin", RandomBytes(300000, 6));
    Write("album.txt", TextBytes(5u << 20, 7));
    Write("z.txt", TextBytes(10, 5));
  }

  // Packs src/ into archive (with the writer's defaults, so the album goes in pieces when packed
  // afresh), taking entries from earlier when given. Each entry's observer is in m_seen.
  platform::Status Pack(const fs::path& archive, const fs::path& earlier = {},
                        ZipProgress* progress = nullptr, unsigned threads = 0) {
    ZipWriterOptions options;
    options.threads = threads;
    if (!earlier.empty()) options.reuseFrom = U16(earlier);
    m_seen.clear();
    options.observeEntry = [this](std::u16string_view name) {
      auto recorder = std::make_shared<Recorder>();
      m_seen[std::u16string(name)] = recorder;
      return recorder;
    };
    auto writer = ZipWriter::Create(U16(archive), options);
    EXPECT_NE(writer, nullptr);
    if (!writer) return platform::Status::Of(platform::Status::Code::kRefused);
    for (const char* name : {"album.txt", "clip.bin", "z.txt"}) {
      EXPECT_TRUE(Ok(
          writer->AddEntry(u"demo\\" + platform::Utf8ToUtf16(name), U16(m_folder / "src" / name))));
    }
    const platform::Status closed = writer->Close();
    if (progress) *progress = writer->Progress();
    return closed;
  }

  std::map<std::u16string, std::shared_ptr<Recorder>> m_seen;
};

// The clip's data goes straight from the earlier package into the archive after its check. A
// package written into meanwhile fails the archive; one replaced by another file under its name
// does not, as the file held open is the one checked.
TEST_F(ZipWriterSharedReuseTest, CopiedDataHoldsOnlyWhileThePackageIsUnchanged) {
  const fs::path earlier = m_folder / "earlier.zip";
  const fs::path fresh = m_folder / "fresh.zip";
  ASSERT_TRUE(Ok(Pack(fresh)));
  struct Case {
    const char* name;
    std::function<void()> change;  // once the clip's data is checked, before it is copied
    bool fails;
  };
  const auto rewrite = [&](const std::function<void(std::string&)>& edit) {
    return [&earlier, edit] {
      std::string bytes = test_support::ReadFile(earlier);
      edit(bytes);
      // In place, so that the package keeps its file. Windows refuses to write a file open for
      // reading without leave to share it: there, nothing can change under the copy.
      std::fstream(earlier, std::ios::binary | std::ios::in | std::ios::out) << bytes;
      std::error_code refused;
      if (bytes.size() < fs::file_size(earlier, refused)) {
        fs::resize_file(earlier, bytes.size(), refused);
      }
    };
  };
  const std::vector<Case> cases = {
      {"Untouched", [] {}, false},
      {"WrittenInPlace", rewrite([](std::string& bytes) { bytes[ClipData(bytes) + 7] ^= 0x20; }),
       true},
      {"CutShort", rewrite([](std::string& bytes) { bytes.resize(ClipData(bytes) + 10); }), true},
      {"ReplacedByRename",
       [&] {
         std::ofstream(m_folder / "other.zip", std::ios::binary) << "not a package";
         std::error_code refused;  // Windows keeps an open file from being replaced
         fs::rename(m_folder / "other.zip", earlier, refused);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = test_support::ReadFile(fresh);
    std::ofstream(earlier, std::ios::binary | std::ios::trunc) << before;
    WaitForTheClockToPass(m_folder, U16(earlier));
    const fs::path repacked = m_folder / "repacked.zip";
    bool changed = false;
    const auto observe = [&](Recorder& clip) {
      clip.onEnd = [&] {
        c.change();
        changed = test_support::ReadFile(earlier) != before;
      };
    };
    // The clip's observer is made as it is added; its End comes after its check.
    ZipProgress progress;
    {
      ZipWriterOptions reuse;
      reuse.reuseFrom = U16(earlier);
      reuse.observeEntry = [&](std::u16string_view name) {
        auto recorder = std::make_shared<Recorder>();
        if (name == u"demo\\clip.bin") observe(*recorder);
        return recorder;
      };
      auto writer = ZipWriter::Create(U16(repacked), reuse);
      ASSERT_NE(writer, nullptr);
      for (const char* name : {"album.txt", "clip.bin", "z.txt"}) {
        ASSERT_TRUE(Ok(writer->AddEntry(u"demo\\" + platform::Utf8ToUtf16(name),
                                        U16(m_folder / "src" / name))));
      }
      const platform::Status closed = writer->Close();
      progress = writer->Progress();
      if (c.fails && changed) {
        EXPECT_EQ(closed.code(), platform::Status::Code::kBadData);
        EXPECT_EQ(closed.Path(), U16(earlier));
        continue;
      }
      ASSERT_TRUE(Ok(closed));
    }
    EXPECT_EQ(progress.entriesReused, 3u);
    EXPECT_TRUE(test_support::ReadFile(repacked) == test_support::ReadFile(fresh));
    EXPECT_TRUE(SecondReaderAccepts(repacked));
  }
}

// The album's check is shared between workers: its observer still sees its content whole and in
// order, once taken; and, when the content differs under the same size and time, again from the
// start as it is encoded afresh. With one worker, no other comes to observe: it observes itself.
TEST_F(ZipWriterSharedReuseTest, ASharedCheckShowsTheObserverTheWholeContent) {
  const fs::path path = m_folder / "src" / "album.txt";
  const std::string album = test_support::ReadFile(path);
  const auto time = fs::last_write_time(path);
  for (const unsigned threads : {0u, 1u}) {
    SCOPED_TRACE(threads);
    Write("album.txt", album);
    fs::last_write_time(path, time);
    const fs::path earlier = m_folder / "earlier.zip";
    ASSERT_TRUE(Ok(Pack(earlier)));
    ZipProgress progress;
    ASSERT_TRUE(Ok(Pack(m_folder / "repacked.zip", earlier, &progress, threads)));
    EXPECT_EQ(progress.entriesReused, 3u);
    EXPECT_TRUE(m_seen[u"demo\\album.txt"]->ended);
    EXPECT_TRUE(m_seen[u"demo\\album.txt"]->content == album);
    EXPECT_TRUE(test_support::ReadFile(m_folder / "repacked.zip") ==
                test_support::ReadFile(earlier));

    std::string changed = album;
    changed[album.size() - 100] ^= 0x01;
    Write("album.txt", changed);
    fs::last_write_time(path, time);
    ASSERT_TRUE(Ok(Pack(m_folder / "fresh.zip")));
    ASSERT_TRUE(Ok(Pack(m_folder / "repacked.zip", earlier, &progress, threads)));
    EXPECT_EQ(progress.entriesReused, 2u);
    EXPECT_TRUE(m_seen[u"demo\\album.txt"]->ended);
    EXPECT_TRUE(m_seen[u"demo\\album.txt"]->content == changed);
    EXPECT_TRUE(test_support::ReadFile(m_folder / "repacked.zip") ==
                test_support::ReadFile(m_folder / "fresh.zip"));
  }
}

// The stamp taken as the package opens lets its data be copied unchecked only when the package
// was last changed before the archive was made, and holds only while nothing writes into it.
TEST_F(ZipWriterSharedReuseTest, APackageLendsUncheckedOnlyWhenOlderThanTheArchive) {
  const fs::path earlier = m_folder / "earlier.zip";
  const fs::path made = m_folder / "made-before.zip";
  std::ofstream(made) << "";
  WaitForTheClockToPass(m_folder, U16(made));
  ASSERT_TRUE(Ok(Pack(earlier)));
  const std::string bytes = test_support::ReadFile(earlier);
  const std::size_t field = bytes.find("FB\x24\x00"sv);
  ASSERT_NE(field, std::string::npos);
  const std::string marker = std::string("FB\x04\x00"sv) + bytes.substr(field + 4, 4);
  platform::FileLocator locator(platform::OpenFileLimit());
  const EarlierPackage package = EarlierPackage::Open(locator.Locate(U16(earlier)), marker);
  ASSERT_FALSE(package.IsEmpty());
  EXPECT_FALSE(package.MayCopyUnchecked(StampOf(U16(made))));
  WaitForTheClockToPass(m_folder, U16(earlier));
  const fs::path after = m_folder / "made-after.zip";
  std::ofstream(after) << "";
  EXPECT_TRUE(package.MayCopyUnchecked(StampOf(U16(after))));
  EXPECT_TRUE(package.Unchanged());
  std::fstream file(earlier, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(10);
  file.put('x');
  file.close();
  if (test_support::ReadFile(earlier) != bytes) {
    EXPECT_FALSE(package.Unchanged());
  }
}

}  // namespace
}  // namespace zip
