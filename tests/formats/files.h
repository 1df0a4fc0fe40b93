// Helpers of the formats tests: whole files and the records of an EMF.
#ifndef ZARIR_TESTS_FORMATS_FILES_H
#define ZARIR_TESTS_FORMATS_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> load_file(const std::string &path) {
  std::vector<uint8_t> data;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return data;
  int c;
  while ((c = fgetc(f)) >= 0) data.push_back((uint8_t)c);
  fclose(f);
  return data;
}

inline uint32_t le32_at(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

struct EmfRecord {
  uint32_t type;
  std::vector<uint32_t> params;  // the words after type and size
};

// The records of a metafile in order; stops at a record that does not fit.
inline std::vector<EmfRecord> emf_records(const std::vector<uint8_t> &b) {
  std::vector<EmfRecord> out;
  for (size_t at = 0; at + 8 <= b.size();) {
    uint32_t size = le32_at(b, at + 4);
    if (size < 8 || at + size > b.size()) break;
    EmfRecord r{le32_at(b, at), {}};
    for (size_t p = at + 8; p + 4 <= at + size; p += 4) r.params.push_back(le32_at(b, p));
    out.push_back(r);
    at += size;
  }
  return out;
}

#endif
