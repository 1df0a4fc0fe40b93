#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/filetype.h"
#include "services/memblock.h"
#include "services/stream.h"
#include "tests/support/support.h"

namespace {

class Streams : public testing::Test {
 protected:
  void SetUp() override {
    filetype_register(filetype_app_rows, &link_);
    live_ = memory_live_blocks();
  }
  void TearDown() override {
    filetype_reset();
    EXPECT_EQ(memory_live_blocks(), live_) << "leaked blocks";
  }
  // Opens a file of these bytes for reading.
  void open(const std::string &bytes, int32_t buffer_size = STREAM_BUFFER_BYTES) {
    std::string path = folder_.write("s.bin", bytes);
    ASSERT_EQ(stream_open(path.c_str(), 'r', buffer_size, &s_), nullptr);
  }
  void close() { EXPECT_EQ(stream_close(&s_, nullptr), nullptr); }
  TestFolder folder_;
  Stream s_;
  FileTypeLink link_;
  int64_t live_ = 0;
};

TEST_F(Streams, BytesThenTheEnd) {
  open("abc");
  std::string got;
  int32_t c = 0;
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(stream_peekc(&s_, &c), nullptr);
    ASSERT_EQ(stream_getc(&s_, &c), nullptr);
    got += static_cast<char>(c);
  }
  EXPECT_EQ(got, "abc");
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(stream_getc(&s_, &c), nullptr);
    EXPECT_EQ(c, -1);
  }
  int32_t position = 0;
  stream_tell(&s_, &position);
  EXPECT_EQ(position, 3);
  close();
}

TEST_F(Streams, BlockReadsAcrossTheBuffer) {
  std::string bytes(100000, '\0');
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i * 7 + i / 251);
  open(bytes);
  int32_t c;
  ASSERT_EQ(stream_getc(&s_, &c), nullptr);  // one byte through the buffer first
  std::vector<char> got(bytes.size() + 10);
  int32_t done = 0;
  ASSERT_EQ(stream_read(&s_, got.data() + 1, 99999, &done), nullptr);
  got[0] = static_cast<char>(c);
  EXPECT_EQ(done, 99999);
  EXPECT_EQ(std::string(got.data(), 100000), bytes);
  ASSERT_EQ(stream_read(&s_, got.data(), 10, &done), nullptr);
  EXPECT_EQ(done, 0);
  close();

  // From the start: 98304 bytes straight from the file, 1696 through the
  // buffer; then a word and small reads keep their place.
  open(bytes);
  ASSERT_EQ(stream_read(&s_, got.data(), 100000, &done), nullptr);
  EXPECT_EQ(done, 100000);
  EXPECT_EQ(std::string(got.data(), 100000), bytes);
  close();
  open(bytes, 200);
  uint32_t word = 0;
  ASSERT_EQ(stream_read_word(&s_, &word), nullptr);
  EXPECT_EQ(word, static_cast<uint32_t>(
                      static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8 |
                      static_cast<uint8_t>(bytes[2]) << 16 |
                      static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24));
  ASSERT_EQ(stream_read(&s_, got.data(), 1000, &done), nullptr);
  EXPECT_EQ(std::string(got.data(), 1000), bytes.substr(4, 1000));
  ASSERT_EQ(stream_getc(&s_, &c), nullptr);
  EXPECT_EQ(static_cast<char>(c), bytes[1004]);
  close();
}

TEST_F(Streams, ShortData) {
  open("0123456789");
  char buffer[16];
  ErrorBlock *e = stream_read_exact(&s_, buffer, 16);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 3);
  EXPECT_STREQ(e->text, "Error reading data.");
  close();
  // Positions stop at 2 GiB - 1 instead of overflowing.
  open("abc");
  s_.position = 0x7FFFFFFE;
  int32_t c = 0, done = -1;
  ASSERT_EQ(stream_getc(&s_, &c), nullptr);
  EXPECT_EQ(c, -1);
  ASSERT_EQ(stream_read(&s_, buffer, 16, &done), nullptr);
  EXPECT_EQ(done, 0);
  close();
  open("ab");
  uint32_t word;
  e = stream_read_word(&s_, &word);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 3);
  close();
}

TEST_F(Streams, Lines) {
  const struct {
    const char *what;
    std::string bytes;
    int32_t capacity;
    std::vector<std::string> lines;  // the last one comes with the end flag
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", 80, {"a", "b", ""}},
      {"no end on the last line", "a\nbc", 80, {"a", "bc"}},
      {"LF CR is one end, CR CR two", "a\n\rb\r\rc", 80, {"a", "b", "", "c"}},
      {"NUL ends a line", std::string("a\0b", 3), 80, {"a", "b"}},
      {"too long for the capacity", "abcdef\n", 4, {"abc", "ef", ""}},
      {"capacity 1", "ab\n", 1, {"", "", "", ""}},
  };
  for (const auto &c : cases) {
    open(c.bytes);
    char line[88];
    for (size_t i = 0; i < c.lines.size(); i++) {
      int at_end = -1;
      memset(line, 'X', sizeof line);
      ASSERT_EQ(stream_read_line(&s_, line, c.capacity, &at_end), nullptr) << c.what;
      EXPECT_EQ(line, c.lines[i]) << c.what << " line " << i;
      EXPECT_EQ(at_end, i + 1 == c.lines.size() ? 1 : 0) << c.what << " line " << i;
      EXPECT_EQ(line[c.capacity], 'X') << c.what << ": wrote past the line";
    }
    close();
  }
}

TEST_F(Streams, OpeningFailures) {
  std::string missing = folder_ / "missing.bmp";
  ErrorBlock *e = stream_open(missing.c_str(), 'r', STREAM_BUFFER_BYTES, &s_);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 2);
  std::string tail = "(CreateFile) (2) (" + missing + ")";
  std::string text = e->text;
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_GT(text.size(), tail.size()) << "the system's sentence comes first";

  e = stream_open((folder_ / "no-dir\\x.bmp").c_str(), 'r', STREAM_BUFFER_BYTES, &s_);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 3);
  e = stream_open(folder_.path().c_str(), 'r', STREAM_BUFFER_BYTES, &s_);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 5) << "a folder is not a file";

  // Memory: the buffer halves down to 129 bytes, then the open fails and
  // opens nothing.
  std::string path = folder_.write("m.bin", "xyz");
  memory_refuse_from(1);
  e = stream_open(path.c_str(), 'r', 32768, &s_);
  EXPECT_EQ(memory_requests(), 8);  // 32768, 16384, ..., 256
  memory_refuse_from(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 2);
  EXPECT_EQ(s_.buffer, nullptr);
  EXPECT_EQ(s_.handle, SYS_INVALID_HANDLE);
}

TEST_F(Streams, CloseKeepsTheEarlierError) {
  open("abc");
  ErrorBlock *earlier = error_raise(3);
  EXPECT_EQ(stream_close(&s_, earlier), earlier);
  EXPECT_EQ(s_.buffer, nullptr);
  EXPECT_EQ(s_.handle, SYS_INVALID_HANDLE);
}

TEST_F(Streams, FileAccess) {
  std::string path = folder_ / "pic.BMP";
  SysHandle h;
  ASSERT_EQ(fs_open_file(path.c_str(), 'w', &h), nullptr);
  ASSERT_EQ(fs_write_block(h, "hello world", 11), nullptr);
  ASSERT_EQ(fs_seek(h, 6), nullptr);
  char got[16] = {};
  ASSERT_EQ(fs_read_block(h, got, 5), nullptr);
  EXPECT_STREQ(got, "world");
  ErrorBlock *e = fs_read_block(h, got, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 3);
  ASSERT_EQ(fs_close_file(h, nullptr), nullptr);

  // 'u' keeps what is there; 'w' truncates.
  ASSERT_EQ(fs_open_file(path.c_str(), 'u', &h), nullptr);
  ASSERT_EQ(fs_write_block(h, "J", 1), nullptr);
  ASSERT_EQ(fs_close_file(h, nullptr), nullptr);
  char loaded[16] = {};
  int32_t length = 0;
  ASSERT_EQ(fs_load(path.c_str(), loaded, sizeof loaded, &length), nullptr);
  EXPECT_EQ(std::string(loaded, length), "Jello world");
  e = fs_load(path.c_str(), loaded, 5, &length);
  ASSERT_NE(e, nullptr) << "a file larger than the buffer is refused";
  EXPECT_EQ(e->number, 30);
  EXPECT_EQ(fs_load((folder_ / "missing").c_str(), loaded, sizeof loaded, &length), nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(fs_load(folder_.path().c_str(), loaded, sizeof loaded, &length), nullptr);

  FileInfo info;
  ASSERT_EQ(fs_info(path.c_str(), &info), nullptr);
  EXPECT_EQ(info.kind, 1);
  EXPECT_EQ(info.length, 11u);
  EXPECT_EQ(info.file_type, 0x69C);
  EXPECT_EQ(info.type_stamp >> 8, 0xFFF69Cu);
  EXPECT_EQ(info.attributes & SYS_ATTR_DIRECTORY, 0u);
  ASSERT_EQ(fs_info(folder_.path().c_str(), &info), nullptr);
  EXPECT_EQ(info.kind, 2);
  ASSERT_EQ(fs_info((folder_ / "missing").c_str(), &info), nullptr);
  EXPECT_EQ(info.kind, 0);

  // Paths are expanded before use.
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_DIR", folder_.path().c_str()), nullptr);
  ASSERT_EQ(fs_info("\"<%ZARIR_TEST_DIR%>\\pic.BMP\"", &info), nullptr);
  EXPECT_EQ(info.kind, 1);
  EXPECT_EQ(info.length, 11u);
  ASSERT_EQ(stream_open("<%ZARIR_TEST_DIR%>\\pic.BMP", 'r', 1024, &s_), nullptr);
  close();
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_DIR", nullptr), nullptr);

  const struct {
    const char *path;
    int32_t kind;
  } kinds[] = {{path.c_str(), 1}, {folder_.path().c_str(), 2}, {"", 0}, {nullptr, 0}};
  for (const auto &k : kinds) {
    int32_t kind = -1;
    EXPECT_EQ(fs_kind(k.path, &kind), nullptr);
    EXPECT_EQ(kind, k.kind) << (k.path ? k.path : "(null)");
  }
}

TEST(TimeStamps, CentisecondsSince1900) {
  const uint64_t t1900 = 94354848000000000ull;
  EXPECT_EQ(fs_time_stamp(t1900), 0);
  EXPECT_EQ(fs_time_stamp(t1900 + 10000000ull), 100);  // one second later
  // 2000-01-01 00:00 UTC: 3155673600 seconds after 1900.
  EXPECT_EQ(fs_time_stamp(125911584000000000ull), 315567360000LL);
}

}  // namespace
