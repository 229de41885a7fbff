// Each cross-built library does its job in a static Windows program: a broken
// configure option or a missing system library shows here, not in the product.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <minizip/ioapi.h>
#include <minizip/iowin32.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(WindowsLibrariesTest, Libxml2ParsesUtf8) {
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><qbnplugin id=\"插件\"/>";
  // No file is opened, as the name only labels the document, and XML_PARSE_NONET forbids network
  // access.
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "memory.xml", nullptr,
                                XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  // xmlGetProp returns a copy, which the caller must free with xmlFree.
  xmlChar* id = xmlGetProp(xmlDocGetRootElement(doc), BAD_CAST "id");
  // EXPECT, unlike ASSERT, lets the test go on to the two frees when the text differs.
  EXPECT_STREQ(reinterpret_cast<const char*>(id), "插件");
  xmlFree(id);
  xmlFreeDoc(doc);
}

TEST(WindowsLibrariesTest, LibdeflateRoundTrip) {
  std::string input(100000, 'a');
  // Every seventh byte steps through the alphabet (a, h, o, v, c and so on), so the input mixes
  // runs with changing bytes.
  for (std::size_t i = 0; i < input.size(); i += 7) input[i] = static_cast<char>('a' + i % 26);
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  // The bound is the worst case for this size, so compression cannot run out of room and return 0.
  std::vector<char> packed(libdeflate_deflate_compress_bound(compressor, input.size()));
  const std::size_t packed_size = libdeflate_deflate_compress(
      compressor, input.data(), input.size(), packed.data(), packed.size());
  libdeflate_free_compressor(compressor);
  ASSERT_GT(packed_size, 0u);
  std::string output(input.size(), '\0');
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  // With no place given for the actual size, success also means that exactly output.size() bytes
  // came out.
  EXPECT_EQ(libdeflate_deflate_decompress(decompressor, packed.data(), packed_size, output.data(),
                                          output.size(), nullptr),
            LIBDEFLATE_SUCCESS);
  libdeflate_free_decompressor(decompressor);
  EXPECT_EQ(output, input);
}

// Through the Win32 file layer, with a wide path outside the ANSI code page.
TEST(WindowsLibrariesTest, MinizipWritesAndReadsThroughWin32Files) {
  wchar_t folder[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  // GetTempPathW ends the folder with a backslash, so the name is simply appended.
  const std::wstring path = std::wstring(folder) + L"ferrobox-\u0416\u63d2.zip";
  zlib_filefunc64_def files;
  fill_win32_filefunc64W(&files);
  const std::string content = "hello from minizip\n";

  zipFile zip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &files);
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(zipOpenNewFileInZip64(zip, "dir/a.txt", nullptr, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
            ZIP_OK);
  ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())),
            ZIP_OK);
  ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  // Closing writes the central directory, without which the reader below could not open the
  // archive.
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);

  unzFile unzip = unzOpen2_64(path.c_str(), &files);
  ASSERT_NE(unzip, nullptr);
  // The 1 asks for a case-sensitive match.
  ASSERT_EQ(unzLocateFile(unzip, "dir/a.txt", 1), UNZ_OK);
  ASSERT_EQ(unzOpenCurrentFile(unzip), UNZ_OK);
  // The content is 19 bytes, so one read into 64 has room for it all.
  std::string read(64, '\0');
  const int count = unzReadCurrentFile(unzip, read.data(), static_cast<unsigned>(read.size()));
  // Both handles are closed before the delete, since Windows refuses to delete the file while
  // minizip holds it open. The cleanup precedes the assertion so that a failed read leaves no file
  // behind.
  unzCloseCurrentFile(unzip);
  unzClose(unzip);
  DeleteFileW(path.c_str());
  // A negative count is an error code, and cast to size_t it would ask resize for a huge length.
  ASSERT_GE(count, 0);
  read.resize(static_cast<std::size_t>(count));
  EXPECT_EQ(read, content);
}

}  // namespace
