#include "cli/tracer.h"

#include <cstdlib>
#include <cstring>

#include "cli/console.h"
#include "cli/dump.h"
#include "engine/exact.h"
#include "engine/fitpool.h"
#include "engine/quantise.h"
#include "engine/render.h"
#include "engine/smallregions.h"
#include "engine/trace.h"
#include "formats/emf.h"
#include "formats/image.h"
#include "formats/outfile.h"
#include "formats/svg.h"
#include "services/error.h"
#include "services/filetype.h"
#include "services/memblock.h"
#include "services/messages.h"
#include "services/sys.h"
#include "services/text.h"
#include "zarir_version.h"

extern const unsigned char cli_messages_text[];
extern const unsigned cli_messages_text_size;

namespace {

const char USAGE[] =
    "Usage: zarir-trace [options] PICTURE...\n"
    "Traces each picture (BMP, PNG, JPEG or GIF) into filled paths of lines and\n"
    "Bezier curves and writes them beside it, or to OUTPUT with -o. A picture of\n"
    "more than 256 colours is first reduced to a few colours of its own, without\n"
    "dithering.\n"
    "\n"
    "  -o OUTPUT          write to OUTPUT (one input only; - is standard output);\n"
    "                     an OUTPUT named .svg or .emf sets the format\n"
    "  --format FORMAT    emf (default), svg, or pathlist (text on standard output)\n"
    "  --error E          curve-fitting error in pixels, 0.001 to 10 (default 0.6)\n"
    "  --threads N        fit outlines on N threads (default: one per processor;\n"
    "                     1 fits on the main thread); the result is the same\n"
    "  --exact            trace for fidelity: every pixel covered in its own colour,\n"
    "                     corners kept where a curve would move pixels, the picture\n"
    "                     placed exactly\n"
    "  --colours N        reduce a picture of more than 256 colours to N colours,\n"
    "                     2 to 256 (default: the fewest that keep it close)\n"
    "  --filter-speckle N merge regions of fewer than N pixels into the neighbour\n"
    "                     they share the longest border with, or in a reduced\n"
    "                     picture the one nearest in colour (default 0: none;\n"
    "                     for a reduced picture 32)\n"
    "  --precision N      decimals of the SVG's coordinates, 0 to 8 (default 1;\n"
    "                     --exact always writes them exactly)\n"
    "  --display W,H,WMM,HMM,DPIX,DPIY\n"
    "                     record the EMF for this display (pixels, millimetres,\n"
    "                     dots per inch) instead of the 96 dpi model, as the\n"
    "                     tracer window does for its screen\n"
    "  --info             show the size, memory, resolution and colours from the\n"
    "                     header alone; no tracing\n"
    "  --timing           show the time spent reading, tracing and writing\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "\n"
    "Pictures are recorded for a display of exactly 96 dots per inch unless\n"
    "--display names another, so the files are the same on every platform.\n"
    "Nothing but a regular file is replaced, never an input, a read-only file\n"
    "or one with other names (hard links); a symbolic link's target is written.\n"
    "Exit status: 0 when every input was done, 1 otherwise. Stopped by Ctrl+C\n"
    "or a signal, the program ends by that signal once it has cleaned up.\n";

enum Format { FORMAT_EMF, FORMAT_SVG, FORMAT_PATHLIST };

// The largest speckle size taken: far beyond any speck, and small enough
// that no count near it can overflow.
const int32_t SPECKLE_MAX_PX = 1000000;

struct Options {
  Format format = FORMAT_EMF;
  bool format_given = false;
  double error = TRACE_ERROR_DEFAULT;
  const char *output = nullptr;  // "-": standard output
  // The first option given that has no effect with --info (all but --help
  // and --version), or null.
  const char *not_for_info = nullptr;
  bool display_given = false;
  bool info = false;
  bool timing = false;
  int32_t threads = 0;  // 0: one per processor
  bool exact = false;
  int32_t speckle_px = 0;
  bool speckle_given = false;  // else a reduced picture takes QUANTISE_SPECKLE_PX
  int32_t colours = QUANTISE_AUTOMATIC;
  int32_t decimals = SVG_DECIMALS_DEFAULT;
  EmfDisplay display = emf_model_display;
};

// Six whole numbers from 1 to 1000000 separated by commas.
bool parse_display(const char *v, EmfDisplay *display) {
  long n[6];
  int used = 0;
  if (sscanf(v, "%ld,%ld,%ld,%ld,%ld,%ld%n", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &used) !=
          6 ||
      v[used] != '\0')
    return false;
  for (long x : n)
    if (x < 1 || x > 1000000) return false;
  *display = EmfDisplay{(int32_t)n[0], (int32_t)n[1], (int32_t)n[2],
                        (int32_t)n[3], (int32_t)n[4], (int32_t)n[5]};
  return true;
}

void report(FILE *err, const char *file, const ErrorBlock *e) {
  char text[ERROR_TEXT_BYTES];
  text_copy_bounded(text, e->text, sizeof text);
  // System messages may hold line breaks; keep the report on one line.
  for (char *c = text; *c; c++)
    if (*c == '\r' || *c == '\n') *c = ' ';
  for (char *c = text; *c; c++)
    while (c[0] == ' ' && c[1] == ' ') memmove(c, c + 1, strlen(c));
  fprintf(err, "zarir-trace: %s: %s\n", file, text);
}

// The output path: the input with its extension replaced (or added). Only
// the leaf name's extension counts, whichever separator the name uses.
ErrorBlock *output_beside(const char *input, const char *extension, char *path, int size) {
  size_t leaf = 0;
  for (size_t i = 0; input[i]; i++)
    if (input[i] == '/' || input[i] == '\\') leaf = i + 1;
  ErrorBlock *e = xzstrncpy(path, input, size);
  if (e) return e;
  return fs_set_ext(path + leaf, size - (int)leaf, extension);
}

struct Progress {
  FILE *err;
  const char *file;
  bool shown;
  int32_t regions;
  uint32_t last_ms;
  int32_t height;  // rows of the bitmap
};

// How far the scan is, as the share of the rows above the latest path's
// region, and the paths so far. A region's outline starts at its first
// pixel in scan order, so that row is where the scan stood when it found it.
void progress_show(Progress *p, int32_t row_from_top) {
  uint32_t now = sys_tick_ms();
  if (!p->err || now - p->last_ms < 200) return;
  int percent = p->height > 0 ? (int)((int64_t)row_from_top * 100 / p->height) : 0;
  fprintf(p->err, "\rzarir-trace: %s: %d%% of the rows, %d paths", p->file, percent,
          (int)p->regions);
  fflush(p->err);
  p->shown = true;
  p->last_ms = now;
}

ErrorBlock *progress_region(void *user, const PathList *list, int32_t first_word) {
  Progress *p = (Progress *)user;
  p->regions++;
  // The region's entries: colour, path start, then its PL_MOVE (x, y up).
  int32_t row_from_top = 0;
  PlCursor cursor = {list, first_word};
  const int32_t *operands = nullptr;
  for (int32_t op; (op = pl_read(&cursor, &operands)) != PL_END;) {
    if (op == PL_MOVE) {
      row_from_top = p->height - 1 - operands[1] / TRACE_UNITS_PER_PX;
      break;
    }
  }
  progress_show(p, row_from_top);
  return nullptr;
}

int32_t progress_cancel(void *) { return console_interrupted() ? 1 : 0; }

// What the file's header says: its format and depth, and the frame it would
// be read into. A palette picture's colours are those its depth allows.
void print_info(FILE *out, const char *file, const ImageFacts &facts, const BitmapFrame &f) {
  char kind[80];
  image_describe(&facts, kind, sizeof kind);
  fprintf(out, "%s\n", file);
  fprintf(out, "  Format:           %s\n", kind);
  fprintf(out, "  Size (pixels):    X %d Y %d\n", (int)f.width, (int)f.height);
  fprintf(out, "  Memory (bytes):   %s\n", format_size(f.row_stride * f.height));
  fprintf(out, "  Resolution (dpi): X %d Y %d\n", (int)f.x_resolution, (int)f.y_resolution);
  fprintf(out, "  Bits per pixel:   %d\n", (int)f.bits);
  int32_t depth = facts.palette ? facts.sample_bits : f.bits;
  if (depth <= 8)
    fprintf(out, "  Colours:          %d\n", 1 << depth);
  else
    fprintf(out, "  Colours:          %s\n", f.bits == 16 ? "32 thousand" : "16 million");
}

// Reads any picture the program knows, by the name exactly as given, into
// the document's bitmap, made here; with header_only, only what the header
// says, and no pixels. On an error the bitmap may be partly filled: the
// caller frees it.
ErrorBlock *load_picture(const char *input, bool header_only, TracerDocument *doc,
                         ImageFacts *facts) {
  ErrorBlock *e = bitmap_new(&doc->bitmap);
  if (!e)
    e = header_only ? image_read_header_as_given(input, &doc->bitmap, facts)
                    : image_read_as_given(input, &doc->bitmap, facts);
  return e;
}

// One run over the inputs: what every input's output is checked against.
struct Run {
  const Options *options;
  FILE *out, *err;
  char **inputs;  // borrowed from argv
  int input_count;
  // Owned heap blocks of input_count entries: what each input named when the
  // run began, and the files written so far (written_count of them).
  SysFileStatus *input_status;
  SysFileStatus *written;
  int written_count;
  bool cancelled;  // stopped by Ctrl+C or a signal: the other inputs wait
};

bool is_standard_output(const char *path) { return path && !strcmp(path, "-"); }

// Whether input number i may write its result to path: never over any input
// of the run (the same file, however named: compared by identity), never
// over a file this run wrote for another input, and only where a file may
// be replaced at all. Errors are reported here.
bool output_allowed(Run *run, int i, const char *path) {
  const char *input = run->inputs[i];
  SysFileStatus status;
  ErrorBlock *e = sys_file_status(path, &status);
  if (e) {
    report(run->err, input, e);
    return false;
  }
  for (int j = 0; j < run->input_count; j++) {
    if (!sys_same_file(&status, &run->input_status[j])) continue;
    if (j == i)
      fprintf(run->err, "zarir-trace: %s: the output %s is this input itself; nothing is written\n",
              input, path);
    else
      fprintf(run->err, "zarir-trace: %s: the output %s would replace the input %s\n", input, path,
              run->inputs[j]);
    return false;
  }
  for (int w = 0; w < run->written_count; w++) {
    if (!sys_same_file(&status, &run->written[w])) continue;
    fprintf(run->err,
            "zarir-trace: %s: the output %s was written for an earlier input of this run; "
            "not replacing it\n",
            input, path);
    return false;
  }
  e = outfile_check(path);
  if (e) {
    report(run->err, input, e);
    return false;
  }
  return true;
}

// The result in memory, in the format asked for; *bytes is empty on entry
// and belongs to the caller.
ErrorBlock *record_output(const Options &o, const TracerDocument &doc, OutBuffer *bytes) {
  const BitmapFrame &frame = doc.bitmap->image.frame;
  if (o.format == FORMAT_SVG)
    return svg_record(bytes, doc.vector, frame.width, frame.height, o.exact ? SVG_NO_OUTLINE : 0,
                      o.exact ? SVG_DECIMALS_EXACT : o.decimals);
  int32_t w, h;
  emf_picture_size(frame.width, frame.height, frame.x_resolution, frame.y_resolution, &o.display,
                   &w, &h);
  if (o.exact)
    return emf_record_exact(bytes, doc.vector, frame.width, frame.height, w, h, &o.display,
                            EMF_SKIP_END_PIXELS);
  return emf_record(bytes, doc.vector, w, h, &o.display, EMF_SKIP_END_PIXELS);
}

// Traces input number i. Returns true on success; errors are reported here.
bool trace_one(Run *run, int i) {
  const Options &o = *run->options;
  const char *input = run->inputs[i];
  FILE *out = run->out, *err = run->err;
  uint32_t t0 = sys_tick_ms();

  // Where the result goes, settled before any work: a refusal costs
  // nothing, and nothing is traced for an output that would be refused.
  char beside[SYS_PATH_BYTES];
  const char *path = nullptr;
  if (!o.info && o.format != FORMAT_PATHLIST && !is_standard_output(o.output)) {
    if (o.output) {
      path = o.output;
    } else if (output_beside(input, o.format == FORMAT_SVG ? "svg" : "emf", beside,
                             sizeof beside)) {
      fprintf(err, "zarir-trace: %s: the output path is too long\n", input);
      return false;
    } else if (!strcmp(beside, input)) {
      // An input already named .emf or .svg: never write over the picture.
      fprintf(err, "zarir-trace: %s: the output would replace the input; name it with -o\n", input);
      return false;
    } else {
      path = beside;
    }
    if (!output_allowed(run, i, path)) return false;
  }

  TracerDocument doc = {};
  ImageFacts facts;
  ErrorBlock *e = load_picture(input, o.info, &doc, &facts);
  if (e) {
    report(err, input, e);
    bitmap_free(&doc.bitmap);
    return false;
  }
  const BitmapFrame &frame = doc.bitmap->image.frame;
  if (o.info) {
    print_info(out, input, facts, frame);
    bitmap_free(&doc.bitmap);
    return true;
  }
  QuantiseResult reduction = {};
  bool reduced = false;
  e = quantise_image(doc.bitmap, o.colours, &reduction, &reduced);
  if (e) {
    report(err, input, e);
    bitmap_free(&doc.bitmap);
    return false;
  }

  uint32_t t1 = sys_tick_ms();
  int32_t speckle_px = o.speckle_given || !reduced ? o.speckle_px : QUANTISE_SPECKLE_PX;
  e = reduced ? speckle_merge_nearest(&doc.bitmap->image.frame, speckle_px)
              : speckle_merge(&doc.bitmap->image.frame, speckle_px);
  if (e) {
    report(err, input, e);
    bitmap_free(&doc.bitmap);
    return false;
  }
  trace_bitmap_loaded(&doc);
  Progress progress = {
      console_stderr_is_terminal() ? err : nullptr, input, false, 0, t1, frame.height};
  TraceCallbacks callbacks = {};
  callbacks.user = &progress;
  callbacks.draw_new_paths = progress_region;
  callbacks.cancel_requested = progress_cancel;
  TraceSettings settings = {o.error, &callbacks};
  settings.threads = o.threads > 0 ? o.threads : fit_pool_cores();
  int32_t cancelled = 0;
  e = o.exact ? exact_trace(&doc, &settings, &cancelled)
              : trace_bitmap(&doc, &settings, &cancelled);
  // Blank the progress line with spaces: not every console knows escapes.
  if (progress.shown) fprintf(err, "\r%*s\r", 79, "");
  uint32_t t2 = sys_tick_ms();

  bool ok = false;
  if (e) {
    report(err, input, e);
  } else if (cancelled || console_interrupted()) {
    // Also a signal that came after the trace: nothing is written then.
    fprintf(err, "zarir-trace: %s: cancelled\n", input);
    run->cancelled = true;
  } else if (o.format == FORMAT_PATHLIST) {
    ok = dump_pathlist(out, doc.vector);
    if (!ok) fprintf(err, "zarir-trace: %s: cannot write the path list\n", input);
  } else {
    OutBuffer bytes = {};
    e = record_output(o, doc, &bytes);
    if (!e && !path) {
      if (fwrite(bytes.bytes, 1, (size_t)bytes.used, out) != (size_t)bytes.used)
        fprintf(err, "zarir-trace: %s: cannot write to standard output\n", input);
      else
        ok = true;
    } else if (!e) {
      e = outfile_replace(path, &bytes);
      // What was written, so no later input of the run replaces it.
      if (!e && !sys_file_status(path, &run->written[run->written_count])) run->written_count++;
    }
    outbuf_free(&bytes);
    if (e) report(err, path ? path : input, e);
    if (path) ok = !e;
  }
  uint32_t t3 = sys_tick_ms();
  if (o.timing) {
    fprintf(err, "zarir-trace: %s: read %u ms, trace %u ms, write %u ms\n", input,
            (unsigned)(t1 - t0), (unsigned)(t2 - t1), (unsigned)(t3 - t2));
    FitCounts counts;
    if (fit_counts(&counts))
      fprintf(err,
              "zarir-trace: so far: %lld cost evaluations (%lld from the memo), %lld flattenings, "
              "%lld flattened points\n",
              (long long)counts.evaluations, (long long)counts.memo_hits,
              (long long)counts.flattenings, (long long)counts.flat_points);
  }
  pl_discard(&doc.vector);
  bitmap_free(&doc.bitmap);
  return ok;
}

bool parse_error(const char *text, double *value) {
  char *end = nullptr;
  double v = strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= 0.001 && v <= 10)) return false;
  *value = v;
  return true;
}

bool parse_threads(const char *text, int32_t *value) {
  char *end = nullptr;
  long v = strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 1 || v > 64) return false;
  *value = (int32_t)v;
  return true;
}

// A colour count: digits only, 2 to 256.
bool parse_colours(const char *text, int32_t *value) {
  if (!*text) return false;
  int32_t v = 0;
  for (const char *c = text; *c; c++) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + (*c - '0');
    if (v > QUANTISE_COLOURS_MAX) return false;
  }
  if (v < QUANTISE_COLOURS_MIN) return false;
  *value = v;
  return true;
}

// A region size in pixels: digits only, 0 to SPECKLE_MAX_PX.
bool parse_speckle(const char *text, int32_t *value) {
  if (!*text) return false;
  int64_t v = 0;
  for (const char *c = text; *c; c++) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + (*c - '0');
    if (v > SPECKLE_MAX_PX) return false;
  }
  *value = (int32_t)v;
  return true;
}

// The extension of the path's leaf, after its last dot ("" for none).
const char *leaf_extension(const char *path) {
  const char *leaf = path;
  for (const char *c = path; *c; c++)
    if (*c == '/' || *c == '\\') leaf = c + 1;
  const char *dot = strrchr(leaf, '.');
  return dot ? dot + 1 : "";
}

bool same_letters(const char *a, const char *b) {
  for (; *a && *b; a++, b++)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  return *a == *b;
}

// Options that contradict each other, or that would be silently ignored,
// are errors; an output named .svg or .emf sets the format when --format
// does not. Reports and returns false on the first problem.
bool check_options(Options *o, int inputs, FILE *err) {
  if (o->info && o->not_for_info) {
    fprintf(err,
            "zarir-trace: --info reads only the header and writes nothing: %s has no "
            "effect with it\n",
            o->not_for_info);
    return false;
  }
  bool to_file = o->output && !is_standard_output(o->output);
  if (to_file) {
    const char *extension = leaf_extension(o->output);
    Format named = same_letters(extension, "svg")   ? FORMAT_SVG
                   : same_letters(extension, "emf") ? FORMAT_EMF
                                                    : FORMAT_PATHLIST;  // neither
    if (!o->format_given && named != FORMAT_PATHLIST) o->format = named;
    if (o->format_given && o->format != FORMAT_PATHLIST && named != FORMAT_PATHLIST &&
        named != o->format) {
      fprintf(err, "zarir-trace: -o %s names %s file, but --format %s writes %s\n", o->output,
              named == FORMAT_SVG ? "an SVG" : "an EMF", o->format == FORMAT_SVG ? "svg" : "emf",
              o->format == FORMAT_SVG ? "SVG" : "EMF");
      return false;
    }
  }
  if (to_file && o->format == FORMAT_PATHLIST) {
    fputs("zarir-trace: the path list goes to standard output; -o is for emf and svg\n", err);
    return false;
  }
  if (o->output && inputs > 1) {
    fprintf(err, "zarir-trace: -o takes one input file, not %d\n", inputs);
    return false;
  }
  if (o->display_given && o->format != FORMAT_EMF) {
    fprintf(err, "zarir-trace: --display is the EMF's reference display; it has no effect on %s\n",
            o->format == FORMAT_SVG ? "an SVG" : "the path list");
    return false;
  }
  return true;
}

}  // namespace

int tracer_main_cli(int argc, char **argv, FILE *out, FILE *err) {
  static ErrorTableLink toolkit_link, trace_link;
  error_tables_reset();
  error_table_register(error_toolkit_rows, &toolkit_link);
  error_table_register(trace_error_rows, &trace_link);
  // The messages are built into the program, so error texts read in full
  // wherever it runs.
  messages_init();
  messages_load_memory(reinterpret_cast<const char *>(cli_messages_text), cli_messages_text_size);
  Options o;
  int inputs = 0;
  bool only_inputs = false;
  // Inputs are collected in place at the front of argv + 1 (an option and
  // its value are always behind the inputs already collected).
  char **files = argv + 1;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (only_inputs || a[0] != '-' || a[1] == '\0') {
      files[inputs++] = argv[i];
      continue;
    }
    if (!strcmp(a, "--")) {
      only_inputs = true;
    } else if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
      fputs(USAGE, out);
      return 0;
    } else if (!strcmp(a, "--version")) {
      fputs("zarir-trace " ZARIR_VERSION_TEXT "\n", out);
      return 0;
    } else if (!strcmp(a, "--info")) {
      o.info = true;
    } else if (!strcmp(a, "--timing")) {
      o.timing = true;
      if (!o.not_for_info) o.not_for_info = a;
    } else if (!strcmp(a, "--exact")) {
      o.exact = true;
      if (!o.not_for_info) o.not_for_info = a;
    } else if (!strcmp(a, "-o") || !strcmp(a, "--format") || !strcmp(a, "--error") ||
               !strcmp(a, "--threads") || !strcmp(a, "--filter-speckle") ||
               !strcmp(a, "--display") || !strcmp(a, "--colours") || !strcmp(a, "--precision")) {
      if (i + 1 >= argc) {
        fprintf(err, "zarir-trace: %s needs a value\n%s", a, USAGE);
        return 1;
      }
      const char *v = argv[++i];
      if (!o.not_for_info) o.not_for_info = a;
      if (a[1] == 'o') {
        if (o.output) {
          fprintf(err, "zarir-trace: -o is given twice (%s and %s); one output only\n", o.output,
                  v);
          return 1;
        }
        o.output = v;
      } else if (!strcmp(a, "--format")) {
        o.format_given = true;
        if (!strcmp(v, "emf"))
          o.format = FORMAT_EMF;
        else if (!strcmp(v, "svg"))
          o.format = FORMAT_SVG;
        else if (!strcmp(v, "pathlist"))
          o.format = FORMAT_PATHLIST;
        else {
          fprintf(err, "zarir-trace: unknown format \"%s\" (emf, svg or pathlist)\n", v);
          return 1;
        }
      } else if (!strcmp(a, "--threads")) {
        if (!parse_threads(v, &o.threads)) {
          fprintf(err, "zarir-trace: the threads must be a whole number from 1 to 64, not \"%s\"\n",
                  v);
          return 1;
        }
      } else if (!strcmp(a, "--display")) {
        o.display_given = true;
        if (!parse_display(v, &o.display)) {
          fprintf(err,
                  "zarir-trace: the display must be six whole numbers W,H,WMM,HMM,DPIX,DPIY, "
                  "not \"%s\"\n",
                  v);
          return 1;
        }
      } else if (!strcmp(a, "--filter-speckle")) {
        if (!parse_speckle(v, &o.speckle_px)) {
          fprintf(err,
                  "zarir-trace: the speckle size must be a whole number from 0 to %d, not \"%s\"\n",
                  (int)SPECKLE_MAX_PX, v);
          return 1;
        }
        o.speckle_given = true;
      } else if (!strcmp(a, "--precision")) {
        if (v[0] < '0' || v[0] > '0' + SVG_DECIMALS_EXACT || v[1] != '\0') {
          fprintf(err,
                  "zarir-trace: the precision must be a whole number from 0 to %d, not \"%s\"\n",
                  (int)SVG_DECIMALS_EXACT, v);
          return 1;
        }
        o.decimals = v[0] - '0';
      } else if (!strcmp(a, "--colours")) {
        if (!parse_colours(v, &o.colours)) {
          fprintf(err,
                  "zarir-trace: the colours must be a whole number from %d to %d, not \"%s\"\n",
                  (int)QUANTISE_COLOURS_MIN, (int)QUANTISE_COLOURS_MAX, v);
          return 1;
        }
      } else if (!parse_error(v, &o.error)) {
        fprintf(err, "zarir-trace: the error must be a number from 0.001 to 10, not \"%s\"\n", v);
        return 1;
      }
    } else {
      fprintf(err, "zarir-trace: unknown option %s\n%s", a, USAGE);
      return 1;
    }
  }
  if (inputs == 0) {
    fprintf(err, "zarir-trace: no input file\n%s", USAGE);
    return 1;
  }
  if (!check_options(&o, inputs, err)) return 1;

  console_catch_interrupt();
  sys_set_exact_paths(true);
  Run run = {&o, out, err, files, inputs, nullptr, nullptr, 0, false};
  ErrorBlock *e = heap_alloc(&run.input_status, (int64_t)inputs * (int64_t)sizeof(SysFileStatus));
  if (!e) e = heap_alloc(&run.written, (int64_t)inputs * (int64_t)sizeof(SysFileStatus));
  if (e) {
    report(err, files[0], e);
    heap_free(&run.input_status);
    return 1;
  }
  // What every input is before anything is written: an output that turns
  // out to be one of them (by another name, a link, another letter case
  // where names ignore it) is refused. An input that cannot be looked at has
  // no identity and fails when it is read.
  for (int i = 0; i < inputs; i++) sys_file_status(files[i], &run.input_status[i]);
  bool all_ok = true;
  for (int i = 0; i < inputs && !run.cancelled; i++)
    if (!trace_one(&run, i)) all_ok = false;
  heap_free(&run.input_status);
  heap_free(&run.written);
  // A dump or information that never reached its reader is a failure too
  // (a full disk, a closed pipe).
  if (fflush(out) != 0 || ferror(out)) {
    fputs("zarir-trace: cannot write to standard output\n", err);
    all_ok = false;
  }
  return all_ok ? 0 : 1;
}
