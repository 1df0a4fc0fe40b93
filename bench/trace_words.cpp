// Prints, for each sample picture (or each file named on the command line),
// the path list's word count, a checksum of its words and box, and the
// number of paths: run it before and after an optimisation of the engine,
// and the lines must be identical.
//
//   trace_words [--error E] [file.bmp ...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_image.h"

int main(int argc, char **argv) {
  double error_setting = TRACE_ERROR_DEFAULT;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--error") && i + 1 < argc)
      error_setting = atof(argv[++i]);
    else
      files.push_back(argv[i]);
  }
  if (files.empty()) {
    for (const char *name :
         {"granite-16.bmp", "logo-16.bmp", "logo-256.bmp", "netscape-16.bmp", "rose-256.bmp",
          "wizard-16.bmp", "wizard-256.bmp", "plasma2k-16.bmp", "logo4k-16.bmp"})
      files.push_back(bench_image_path(name));
  }
  TracerDocument doc = TracerDocument();
  TraceSettings settings = {error_setting, nullptr};
  int status = 0;
  for (const std::string &path : files) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::string problem = bench_load(path, &doc);
    if (!problem.empty()) {
      fprintf(stderr, "%s\n", problem.c_str());
      status = 1;
      continue;
    }
    ErrorBlock *e = trace_bitmap(&doc, &settings, nullptr);
    if (e) {
      printf("%-18s error %d %s\n", name.c_str(), e->number, e->text);
      status = 1;
      continue;
    }
    int32_t paths = 0;
    PlCursor cursor = {doc.vector, 0};
    const int32_t *operands = nullptr;
    for (int32_t op; (op = pl_read(&cursor, &operands)) != PL_END;) paths += op == PL_PATH_START;
    printf("%-18s words %9d  paths %7d  box %d %d %d %d  checksum %08x\n", name.c_str(),
           doc.vector->word_count, paths, doc.vector->min_x, doc.vector->min_y, doc.vector->max_x,
           doc.vector->max_y, bench_checksum(doc.vector));
    fflush(stdout);
  }
  pl_discard(&doc.vector);
  bitmap_free(&doc.bitmap);
  return status;
}
