/*
 * Exercises the buffered read stream and the file primitives beneath it: opening, byte, block,
 * word and line reads, closing, paths that do not fit, and failures forced by limiting transfers
 * or swapping in a write-only handle. It also checks the time stamp conversion. Before each test
 * the Streams fixture registers the test file-type rows and records the live memory block count;
 * TearDown resets the rows and requires the count unchanged, so every test must close what it
 * opens. open() writes bytes to s.bin in the fixture's folder and opens s_ on it, and close()
 * closes s_ expecting no error. Every call returns an ErrorBlock pointer, which is nullptr on
 * success.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/filetype.h"
#include "services/memblock.h"
#include "services/stream.h"
#include "tests/support/support.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

class Streams : public testing::Test {
 protected:
  void SetUp() override {
    filetype_register(testsupport_filetype_rows, &link_);
    // Compared in TearDown: a stream buffer left allocated, for example by a stream never closed,
    // fails the test as a leak.
    live_ = memory_live_blocks();
  }
  void TearDown() override {
    // Undoes the registration from SetUp, so every test starts with the same rows.
    filetype_reset();
    EXPECT_EQ(memory_live_blocks(), live_) << "leaked blocks";
  }
  // Opens a file of these bytes for reading.
  void open(const std::string &bytes, int32_t buffer_size = STREAM_BUFFER_BYTES) {
    // Each call writes to the same file name, so reopening with new bytes replaces the old
    // content.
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
    // peekc must not consume the byte, or the following getc would read a, b, c out of order.
    ASSERT_EQ(stream_peekc(&s_, &c), nullptr);
    ASSERT_EQ(stream_getc(&s_, &c), nullptr);
    got += static_cast<char>(c);
  }
  EXPECT_EQ(got, "abc");
  // Reading past the end keeps giving -1 without an error, and the position stays at 3 rather than
  // moving on.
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
  // A varied byte pattern, so bytes taken from the wrong offset show up in the comparison.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i * 7 + i / 251);
  open(bytes);
  int32_t c;
  // Leaves the rest of the buffer filled, so the 99999-byte read must first use the buffered bytes
  // and then continue from the file in the right order.
  ASSERT_EQ(stream_getc(&s_, &c), nullptr);  // one byte through the buffer first
  std::vector<char> got(bytes.size() + 10);
  int32_t done = 0;
  ASSERT_EQ(stream_read(&s_, got.data() + 1, 99999, &done), nullptr);
  // The byte taken by getc goes back in front, so all 100000 bytes can be compared in one piece.
  got[0] = static_cast<char>(c);
  EXPECT_EQ(done, 99999);
  EXPECT_EQ(std::string(got.data(), 100000), bytes);
  // At the end a block read moves 0 bytes and reports no error.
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
  // A 200-byte buffer, so the 1000-byte read below spans more than one buffer's worth and the next
  // getc must continue at offset 1004.
  open(bytes, 200);
  uint32_t word = 0;
  ASSERT_EQ(stream_read_word(&s_, &word), nullptr);
  // The word is little-endian: bytes[0] is the lowest byte. The top byte is widened to uint32_t
  // before shifting by 24.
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
  // Asking for 16 bytes from a 10-byte file is error 3, not a short count.
  ErrorBlock *e = stream_read_exact(&s_, buffer, 16);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 3);
  EXPECT_STREQ(e->text, "Error reading data.");
  close();
  // Positions stop at 2 GiB - 1 instead of overflowing.
  open("abc");
  // The position is set by hand just below the limit. The file still holds abc, yet getc reports
  // the end and read moves nothing.
  s_.position = 0x7FFFFFFE;
  // done starts at -1 so the test can see read set it to 0.
  int32_t c = 0, done = -1;
  ASSERT_EQ(stream_getc(&s_, &c), nullptr);
  EXPECT_EQ(c, -1);
  ASSERT_EQ(stream_read(&s_, buffer, 16, &done), nullptr);
  EXPECT_EQ(done, 0);
  close();
  open("ab");
  uint32_t word;
  // Two bytes are not enough for a word, so the read is error 3.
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
    // For example, with capacity 4 the line abcdef comes back as abc (three characters and the
    // terminator), then ef ended by LF, then an empty line with the end flag. Capacity 1 leaves
    // room only for the terminator, so the three bytes give three empty lines and a fourth call
    // brings the end flag.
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
    // The buffer is larger than any capacity, so line[capacity] holds an X that must survive every
    // call.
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
  // The error text ends with the call, the code in the platform's spelling and the path in
  // parentheses. The system's own sentence comes before them.
  std::string tail = SYS_TERMS("(CreateFile) (2) (", "(open) (ENOENT) (") + missing + ")";
  std::string text = e->text;
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_GT(text.size(), tail.size()) << "the system's sentence comes first";

  // A missing folder in the path is error 3, and a folder opened as a file is error 5.
  e = stream_open((folder_ / "no-dir\\x.bmp").c_str(), 'r', STREAM_BUFFER_BYTES, &s_);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 3);
  e = stream_open(folder_.path().c_str(), 'r', STREAM_BUFFER_BYTES, &s_);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 5) << "a folder is not a file";

  // Memory: the buffer halves down to 129 bytes, then the open fails and
  // opens nothing.
  std::string path = folder_.write("m.bin", "xyz");
  // Turns refusals on, so every buffer request fails and stream_open keeps halving the size until
  // it gives up.
  memory_refuse_from(1);
  e = stream_open(path.c_str(), 'r', 32768, &s_);
  EXPECT_EQ(memory_requests(), 8);  // 32768, 16384, ..., 256
  // Refusals are turned off before the checks, so a failed assertion cannot leave them on for
  // later tests.
  memory_refuse_from(0);
  ASSERT_NE(e, nullptr);
  // Running out of memory is reported as error 2. The buffer is null and the handle invalid, so
  // nothing is left to close.
  EXPECT_EQ(e->number, 2);
  EXPECT_EQ(s_.buffer, nullptr);
  EXPECT_EQ(s_.handle, SYS_INVALID_HANDLE);
}

TEST_F(Streams, CloseKeepsTheEarlierError) {
  open("abc");
  ErrorBlock *earlier = error_raise(3);
  // The earlier error comes back unchanged, and the stream is still torn down; the fixture's leak
  // check confirms the buffer was freed.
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
  // After seeking to 6 the five bytes are world. One more byte is past the end, and fs_read_block
  // reports that as error 3.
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
  // fs_load refuses an 11-byte file for a 5-byte buffer with error 30. A missing file or a folder
  // loads without error, and a missing file gives length 0.
  e = fs_load(path.c_str(), loaded, 5, &length);
  ASSERT_NE(e, nullptr) << "a file larger than the buffer is refused";
  EXPECT_EQ(e->number, 30);
  EXPECT_EQ(fs_load((folder_ / "missing").c_str(), loaded, sizeof loaded, &length), nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(fs_load(folder_.path().c_str(), loaded, sizeof loaded, &length), nullptr);

  FileInfo info;
  // kind is 1 for a file, 2 for a folder and 0 for nothing. file_type and type_stamp come from the
  // rows the fixture registered.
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
  // fs_info and stream_open strip the quotes and expand the reference before looking at the file.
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

#ifndef _WIN32
// A pipe cannot seek: a stream reads it from start to end all the same,
// across refills and block reads, and knows it has no size.
TEST_F(Streams, APipeIsReadFromStartToEnd) {
  std::string bytes(50000, '\0');
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i * 13 + i / 97);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Writing all 50000 bytes and then closing the write end lets the reader see the end once the
  // data is used up.
  ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
  ::close(ends[1]);
  std::string path = "/dev/fd/" + std::to_string(ends[0]);
  // Buffer of 1024 bytes, so the 3000 getc calls below need several refills from a source that
  // cannot seek.
  ASSERT_EQ(stream_open_as_given(path.c_str(), 'r', 1024, &s_), nullptr);
  int64_t size = 0;
  EXPECT_EQ(stream_size(&s_, &size), nullptr);
  // A pipe has no size, so stream_size reports -1 without an error.
  EXPECT_EQ(size, -1);
  std::string got;
  int32_t c = 0;
  for (int i = 0; i < 3000; i++) {
    ASSERT_EQ(stream_getc(&s_, &c), nullptr) << i;
    got += static_cast<char>(c);
  }
  std::vector<char> block(40000);
  ASSERT_EQ(stream_read_exact(&s_, block.data(), 40000), nullptr);
  got.append(block.data(), block.size());
  int32_t done = 0;
  ASSERT_EQ(stream_read(&s_, block.data(), 40000, &done), nullptr);
  got.append(block.data(), (size_t)done);
  // 50000 bytes less the 3000 read by getc and the 40000 read exactly leaves 7000 for the final
  // read.
  EXPECT_EQ(done, 7000);
  EXPECT_TRUE(got == bytes);
  close();
  ::close(ends[0]);
}
#endif

// A path is at most 259 characters once expanded. One that does not fit is
// error 30 and touches nothing: cut to fit it would name another file, here
// the file whose path is its first 259 characters.
TEST_F(Streams, PathsThatDoNotFitAreRefused) {
  std::string dir = folder_ / std::string(100, 'd');
  ASSERT_EQ(sys_create_directory(dir.c_str()), nullptr);
  // The leaf is sized so that dir, a backslash and the leaf make exactly 259 characters; for
  // example, a 150-character dir gives a 108-character leaf. The bounds keep the leaf usable
  // whatever the folder's own length.
  size_t leaf = 259 - dir.size() - 1;
  ASSERT_GE(leaf, 1u);
  ASSERT_LE(leaf, 200u);
  std::string exact = dir + "\\" + std::string(leaf, 'f');
  ASSERT_EQ(exact.size(), 259u);
  folder_.write(std::string(100, 'd') + "\\" + std::string(leaf, 'f'), "fits");
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_DIR", dir.c_str()), nullptr);
  // Expands to 260 characters, one more than fits.
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_PATH", (exact + "x").c_str()), nullptr);

  const struct {
    std::string path;
    char mode;
    bool fits;
  } cases[] = {
      {exact, 'r', true},
      {"\"" + exact + "\"", 'r', true},  // quotes are not part of the path
      {"<%ZARIR_TEST_DIR%>\\" + std::string(leaf, 'f'), 'r', true},
      {exact + "x", 'r', false},
      {exact + "x", 'u', false},
      {exact + "x", 'w', false},  // would have emptied the 259-character file
      {exact + "xyz\\deeper", 'w', false},
      {"<%ZARIR_TEST_PATH%>", 'w', false},  // too long only once expanded
      {"<%ZARIR_TEST_DIR%>\\" + std::string(leaf + 1, 'f'), 'w', false},
  };
  for (const auto &c : cases) {
    // Tags each failure with the mode and the path's last 20 characters, enough to tell the long
    // paths apart.
    SCOPED_TRACE(c.path.substr(c.path.size() > 20 ? c.path.size() - 20 : 0) + " " + c.mode);
    SysHandle h = SYS_INVALID_HANDLE;
    // Both fs_open_file and fs_info run on every case, so both must refuse the same paths.
    ErrorBlock *e = fs_open_file(c.path.c_str(), c.mode, &h);
    FileInfo info;
    info.kind = -1;
    ErrorBlock *info_error = fs_info(c.path.c_str(), &info);
    if (c.fits) {
      ASSERT_EQ(e, nullptr) << e->text;
      char got[8] = {};
      // The read's result is passed to the close as the earlier error, so one check covers both
      // calls.
      EXPECT_EQ(fs_close_file(h, fs_read_block(h, got, 4)), nullptr);
      EXPECT_STREQ(got, "fits");
      EXPECT_EQ(info_error, nullptr);
      EXPECT_EQ(info.kind, 1);
      EXPECT_EQ(info.length, 4u);
    } else {
      ASSERT_NE(e, nullptr);
      if (!e) fs_close_file(h, nullptr);
      // A refused path leaves the handle invalid, leaves info.kind at 0 instead of the -1 set
      // above, and makes stream_open fail with 30 and no buffer.
      EXPECT_EQ(e->number, 30);
      EXPECT_EQ(h, SYS_INVALID_HANDLE);
      ASSERT_NE(info_error, nullptr);
      EXPECT_EQ(info_error->number, 30);
      EXPECT_EQ(info.kind, 0);
      ErrorBlock *opened = stream_open(c.path.c_str(), 'r', 1024, &s_);
      ASSERT_NE(opened, nullptr);
      EXPECT_EQ(opened->number, 30);
      EXPECT_EQ(s_.buffer, nullptr);
    }
    // The 259-character file is untouched whatever happened.
    char content[8] = {};
    int32_t length = 0;
    // Checked after every case, including the 'w' cases that would have truncated a path cut to
    // 259 characters.
    EXPECT_EQ(fs_load(exact.c_str(), content, sizeof content, &length), nullptr);
    EXPECT_EQ(std::string(content, length), "fits");
  }
  int32_t kind = -1;
  // Even the 'w' and 'u' cases made no file with the 260-character name.
  fs_kind((exact + "x").c_str(), &kind);
  EXPECT_EQ(kind, 0) << "no file was made";
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_DIR", nullptr), nullptr);
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_PATH", nullptr), nullptr);
}

// A handle that can only write: every read through it fails with the
// system's error, while seeking works.
SysHandle write_only(const std::string &path) {
  SysHandle h = SYS_INVALID_HANDLE;
  // Opens the existing file for writing only, sharing read access, so any later read through h
  // fails in the system.
  ErrorBlock *e = sys_create_file(path.c_str(), SYS_GENERIC_WRITE, SYS_FILE_SHARE_READ,
                                  SYS_OPEN_EXISTING, SYS_ATTR_NORMAL, &h);
  EXPECT_EQ(e, nullptr) << e->text;
  return h;
}

// A system read failure, not the toolkit's short-data ERR_READ. Its text names the platform's read
// call.
bool is_read_failure(const ErrorBlock *e) {
  return e && e->number != ERR_READ &&
         strstr(e->text, SYS_TERMS("(ReadFile)", "(read)")) != nullptr;
}

// A read that fails while the stream refills stops the operation with the
// system's error, whatever asked for the bytes; the buffer is left empty and
// the stream closes normally.
TEST_F(Streams, AFailingRefillIsReported) {
  std::string path = folder_.write("data.bin", std::string(5000, 'z'));
  struct Row {
    const char *what;
    ErrorBlock *(*operation)(Stream *);
  };
  const Row rows[] = {
      {"getc",
       [](Stream *s) {
         int32_t c;
         return stream_getc(s, &c);
       }},
      {"peekc",
       [](Stream *s) {
         int32_t c;
         return stream_peekc(s, &c);
       }},
      {"read",
       [](Stream *s) {
         char b[8];
         int32_t n;
         return stream_read(s, b, 8, &n);
       }},
      {"read direct",
       [](Stream *s) {
         // 5000 bytes is far more than the 1024-byte buffer, so this read goes past the buffer;
         // static keeps it off the stack.
         static char b[5000];
         int32_t n;
         return stream_read(s, b, 5000, &n);
       }},
      {"read exact",
       [](Stream *s) {
         char b[8];
         return stream_read_exact(s, b, 8);
       }},
      {"read word",
       [](Stream *s) {
         uint32_t w;
         return stream_read_word(s, &w);
       }},
      {"read line",
       [](Stream *s) {
         char b[8];
         int end;
         return stream_read_line(s, b, 8, &end);
       }},
  };
  for (const Row &r : rows) {
    ASSERT_EQ(stream_open(path.c_str(), 'r', 1024, &s_), nullptr);
    // The file is opened normally, and then its handle is replaced by a write-only one, so the
    // first refill's read fails.
    ASSERT_EQ(fs_close_file(s_.handle, nullptr), nullptr);
    s_.handle = write_only(path);
    ErrorBlock *e = r.operation(&s_);
    EXPECT_TRUE(is_read_failure(e)) << r.what << ": " << (e ? e->text : "no error");
    // After the failure the buffer is empty and the position has not moved. close() then releases
    // the buffer and the write-only handle.
    EXPECT_EQ(s_.buffer_fill, 0) << r.what;
    EXPECT_EQ(s_.position, 0) << r.what;
    close();
  }
}

// The file primitives' failures, each as the caller sees it.
TEST_F(Streams, FailingTransfersOfTheFilePrimitives) {
  std::string path = folder_.write("data.bin", "0123456789");
  char got[16] = {};

  // A read that fails stops at once with the system's error.
  SysHandle h = write_only(path);
  ErrorBlock *e = fs_read_block(h, got, 4);
  EXPECT_TRUE(is_read_failure(e)) << (e ? e->text : "no error");
  EXPECT_EQ(fs_close_file(h, nullptr), nullptr);

  struct Row {
    // -1 removes the limit, 0 lets no byte through, and small values split one block into several
    // system calls.
    int32_t limit;  // bytes each system call may move
    int32_t error;  // 0 for success
  };
  // Reads of nothing are error 3; small reads add up.
  const Row reads[] = {{-1, 0}, {1, 0}, {3, 0}, {0, 3}};
  for (const Row &r : reads) {
    memset(got, 0, sizeof got);
    ASSERT_EQ(fs_open_file(path.c_str(), 'r', &h), nullptr);
    fs_limit_transfers(r.limit);
    e = fs_read_block(h, got, 10);
    // The limit is lifted before any assertion, so a failure cannot leave it set for later tests.
    fs_limit_transfers(-1);
    EXPECT_EQ(fs_close_file(h, nullptr), nullptr);
    EXPECT_EQ(e ? e->number : 0, r.error) << "limit " << r.limit;
    if (!r.error) {
      EXPECT_STREQ(got, "0123456789") << "limit " << r.limit;
    }
  }
  // A write that takes no bytes is error 4; small writes add up.
  const Row writes[] = {{-1, 0}, {1, 0}, {4, 0}, {0, 4}};
  for (const Row &r : writes) {
    std::string out = folder_ / "out.bin";
    // 'w' truncates out.bin, so each row's content depends only on that row.
    ASSERT_EQ(fs_open_file(out.c_str(), 'w', &h), nullptr);
    fs_limit_transfers(r.limit);
    e = fs_write_block(h, "abcdefghij", 10);
    fs_limit_transfers(-1);
    EXPECT_EQ(fs_close_file(h, nullptr), nullptr);
    EXPECT_EQ(e ? e->number : 0, r.error) << "limit " << r.limit;
    if (e) {
      EXPECT_STREQ(e->text, "Error writing data.");
    }
    int32_t length = 0;
    ASSERT_EQ(fs_load(out.c_str(), got, sizeof got, &length), nullptr);
    // A refused write leaves the file empty; the split writes together give all ten bytes.
    EXPECT_EQ(std::string(got, length), r.error ? "" : "abcdefghij") << "limit " << r.limit;
  }
}

// Closing always closes, and an earlier error wins over the close's own.
TEST_F(Streams, CloseKeepsTheFirstError) {
  std::string path = folder_.write("data.bin", "x");
  struct Row {
    bool earlier;
    bool handle_valid;
    bool close_error;  // expected when there is no earlier error
  };
  const Row rows[] = {
      {false, true, false},
      {true, true, false},
      {true, false, false},
      {false, false, true},
  };
  for (const Row &r : rows) {
    SysHandle h;
    ASSERT_EQ(fs_open_file(path.c_str(), 'r', &h), nullptr);
    // Closing the handle in advance makes the close inside fs_close_file fail.
    if (!r.handle_valid) {
      ASSERT_EQ(sys_close_handle(h), nullptr);
    }
    ErrorBlock *earlier = r.earlier ? error_raise(ERR_READ) : nullptr;
    ErrorBlock *e = fs_close_file(h, earlier);
    // An earlier error is returned as it is, and the close's own failure is dropped. Without an
    // earlier error, that failure is returned and names the close call.
    if (r.earlier) {
      EXPECT_EQ(e, earlier);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->number, ERR_READ) << "kept unchanged";
    } else if (r.close_error) {
      ASSERT_NE(e, nullptr);
      EXPECT_NE(strstr(e->text, SYS_TERMS("(CloseHandle)", "(close)")), nullptr) << e->text;
    } else {
      EXPECT_EQ(e, nullptr);
    }
    // Whatever came back, the handle is closed now.
    EXPECT_NE(sys_close_handle(h), nullptr) << r.earlier << r.handle_valid;
  }
}

TEST(TimeStamps, CentisecondsSince1900) {
  // The tick count that fs_time_stamp maps to 0. Ten million ticks make one second, so adding
  // 10000000 gives 100 centiseconds.
  const uint64_t t1900 = 94354848000000000ull;
  EXPECT_EQ(fs_time_stamp(t1900), 0);
  EXPECT_EQ(fs_time_stamp(t1900 + 10000000ull), 100);  // one second later
  // 2000-01-01 00:00 UTC: 3155673600 seconds after 1900.
  EXPECT_EQ(fs_time_stamp(125911584000000000ull), 315567360000LL);
}

}  // namespace
