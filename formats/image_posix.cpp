// The decoders on Linux: libpng, libjpeg-turbo and giflib, reading from
// memory. libpng and libjpeg leave a failing call by longjmp, so each runs in
// a plain function that holds no C++ object with a destructor; everything it
// takes is kept in a record the caller frees on every path.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "formats/image.h"
#include "services/memblock.h"

// Order matters: jpeglib.h needs FILE and size_t declared before it.
#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace {

enum {
  MESSAGE_BYTES = 200,
  // A progressive JPEG has a few scans; thousands only cost time.
  JPEG_MAX_SCANS = 1000,
  // Ancillary chunks libpng may cache, and the largest it decompresses.
  PNG_MAX_CACHED_CHUNKS = 128,
  PNG_MAX_CHUNK_BYTES = 8 << 20,
};

ErrorBlock *refuse(const char *format, const char *what) {
  return error_make(0, "This %s file cannot be read: %s", format, what);
}

// ---------------------------------------------------------------- PNG

struct PngRead {
  png_structp png;
  png_infop info;
  const uint8_t *data;  // borrowed: the whole file
  size_t size, at;
  int64_t max_pixels;
  BitmapImage *image;  // borrowed
  uint8_t *samples;    // owned MemBlock: one row, or every row when interlaced
  bool failed;         // libpng gave up; message says why
  bool ended_early;
  char message[MESSAGE_BYTES];
};

void png_take(png_structp png, png_bytep out, size_t count) {
  PngRead *r = (PngRead *)png_get_io_ptr(png);
  if (count > r->size - r->at) {
    r->ended_early = true;
    png_error(png, "the file ends early");
  }
  memcpy(out, r->data + r->at, count);
  r->at += count;
}

void png_fail(png_structp png, png_const_charp message) {
  PngRead *r = (PngRead *)png_get_error_ptr(png);
  snprintf(r->message, sizeof r->message, "%s", message);
  png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

// Every libpng call after the structures are made. Returns our own error
// (the size, memory); a libpng failure returns null with r->failed set.
ErrorBlock *png_run(PngRead *r) {
  if (setjmp(png_jmpbuf(r->png))) {
    r->failed = true;
    return nullptr;
  }
  png_structp png = r->png;
  png_infop info = r->info;
  png_set_read_fn(png, r, png_take);
  // Limits of our own before libpng's: any side within the pixel limit
  // passes its check, and ours then gives the clear message.
  png_set_user_limits(png, (png_uint_32)IMAGE_MAX_PIXELS, (png_uint_32)IMAGE_MAX_PIXELS);
  png_set_chunk_cache_max(png, PNG_MAX_CACHED_CHUNKS);
  png_set_chunk_malloc_max(png, PNG_MAX_CHUNK_BYTES);
  // Only the chunks the pixels need; gamma, profiles and text are not read
  // (gamma is ignored on purpose: samples are taken as they are).
  static const png_byte ignored[] =
      "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
      "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignored, (int)(sizeof ignored / 5));
  png_read_info(png, info);

  png_uint_32 width, height;
  int depth, colour_type, interlace;
  png_get_IHDR(png, info, &width, &height, &depth, &colour_type, &interlace, nullptr, nullptr);
  ErrorBlock *e = image_check_size(width, height, r->max_pixels);
  if (e) return e;
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t row_bytes = png_get_rowbytes(png, info);

  const bool indexed =
      colour_type == PNG_COLOR_TYPE_PALETTE || (colour_type == PNG_COLOR_TYPE_GRAY && depth <= 8);
  BitmapFrame *frame = nullptr;
  e = image_start_frame(IMAGE_FORMAT_PNG, (int32_t)width, (int32_t)height, indexed ? depth : 32,
                        r->image, &frame);
  if (e) return e;

  png_bytep alphas = nullptr;
  int alpha_count = 0;
  png_color_16p key_colour = nullptr;
  bool has_key = png_get_tRNS(png, info, &alphas, &alpha_count, &key_colour) != 0;
  uint16_t key[3] = {0, 0, 0};
  if (has_key && key_colour) {
    if (colour_type == PNG_COLOR_TYPE_GRAY) {
      key[0] = key_colour->gray;
    } else {
      key[0] = key_colour->red, key[1] = key_colour->green, key[2] = key_colour->blue;
    }
  }

  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    uint32_t argb[BITMAP_PALETTE_ENTRIES];
    if (count > BITMAP_PALETTE_ENTRIES) count = BITMAP_PALETTE_ENTRIES;
    for (int i = 0; i < count; i++) {
      uint32_t alpha = has_key && i < alpha_count ? alphas[i] : 255;
      argb[i] = alpha << 24 | (uint32_t)colours[i].red << 16 | (uint32_t)colours[i].green << 8 |
                colours[i].blue;
    }
    image_set_palette(frame, argb, count);
  } else if (indexed) {
    image_grey_palette(frame, depth);
    if (has_key && key[0] < (1u << depth)) frame->palette[key[0]] &= 0xFFFFFF;
  } else if (colour_type & PNG_COLOR_MASK_ALPHA || has_key) {
    frame->flags |= FRAME_FLAG_ALPHA;
  }

  // Palette and grey rows are the frame's own form already (indices packed
  // most significant bits first); the rest go through a row of samples, or
  // through the whole picture when interlacing fills each row in passes.
  const bool whole = passes > 1 && !indexed;
  int64_t sample_bytes = (int64_t)row_bytes * (whole ? height : 1);
  if (!indexed && (e = memblock_alloc(&r->samples, sample_bytes))) return e;
  ImageSamples layout = {png_get_channels(png, info), depth == 16 ? 2 : 1, 1, 0};
  const uint16_t *pixel_key = has_key && !indexed ? key : nullptr;
  for (int pass = 0; pass < passes; pass++) {
    for (png_uint_32 y = 0; y < height; y++) {
      if (indexed) {
        png_read_row(png, frame_row(frame, (int32_t)y), nullptr);
        continue;
      }
      uint8_t *samples = r->samples + (whole ? (size_t)y * row_bytes : 0);
      png_read_row(png, samples, nullptr);
      if (!whole)
        image_put_words(samples, &layout, (int32_t)width, pixel_key, frame_row(frame, (int32_t)y));
    }
  }
  if (whole)
    for (png_uint_32 y = 0; y < height; y++)
      image_put_words(r->samples + (size_t)y * row_bytes, &layout, (int32_t)width, pixel_key,
                      frame_row(frame, (int32_t)y));
  image_settle_alpha(frame);
  return nullptr;
}

ErrorBlock *decode_png(const uint8_t *data, size_t size, int64_t max_pixels, BitmapImage **slot) {
  PngRead r;
  memset(&r, 0, sizeof r);
  r.data = data, r.size = size, r.max_pixels = max_pixels, r.image = *slot;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, png_fail, png_ignore_warning);
  if (r.png) r.info = png_create_info_struct(r.png);
  ErrorBlock *e = r.info ? png_run(&r) : error_raise(ERR_MEMORY);
  png_destroy_read_struct(&r.png, &r.info, nullptr);
  memblock_free(&r.samples);
  if (r.failed) e = refuse("PNG", r.ended_early ? "the file ends early" : r.message);
  return e;
}

// ---------------------------------------------------------------- JPEG

struct JpegRead {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;
  jmp_buf jump;
  int64_t max_pixels;
  BitmapImage *image;  // borrowed
  uint8_t *samples;    // owned MemBlock: one row
  bool failed;         // libjpeg gave up; message says why
  bool ended_early;
  bool too_many_scans;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr cinfo) {
  JpegRead *r = (JpegRead *)cinfo->client_data;
  (*cinfo->err->format_message)(cinfo, r->message);
  longjmp(r->jump, 1);
}

// Warnings: a file that ends early is an error here (libjpeg would fill the
// rest with grey); other damage it can step over is let pass, as viewers do.
// Nothing is printed.
void jpeg_message(j_common_ptr cinfo, int level) {
  JpegRead *r = (JpegRead *)cinfo->client_data;
  if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    r->ended_early = true;
    longjmp(r->jump, 1);
  }
}

// Called as the scans are read: a file of endless tiny scans would keep the
// decoder busy for minutes.
void jpeg_progress(j_common_ptr cinfo) {
  JpegRead *r = (JpegRead *)cinfo->client_data;
  if (r->cinfo.input_scan_number > JPEG_MAX_SCANS) {
    r->too_many_scans = true;
    longjmp(r->jump, 1);
  }
}

ErrorBlock *jpeg_run(JpegRead *r, const uint8_t *data, size_t size) {
  if (setjmp(r->jump)) {
    r->failed = true;
    return nullptr;
  }
  jpeg_decompress_struct *cinfo = &r->cinfo;
  cinfo->err = jpeg_std_error(&r->errors);
  r->errors.error_exit = jpeg_fail;
  r->errors.emit_message = jpeg_message;
  cinfo->client_data = r;
  jpeg_create_decompress(cinfo);
  // Refuses more memory than the largest picture needs (coefficients of a
  // progressive file: 2 bytes a sample); libjpeg has no disk to spill to.
  cinfo->mem->max_memory_to_use = (long)(r->max_pixels * 8 + (16 << 20));
  r->progress.progress_monitor = jpeg_progress;
  cinfo->progress = &r->progress;
  jpeg_mem_src(cinfo, data, (unsigned long)size);
  jpeg_read_header(cinfo, TRUE);
  ErrorBlock *e = image_check_size(cinfo->image_width, cinfo->image_height, r->max_pixels);
  if (e) return e;
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)
    return refuse("JPEG", "CMYK pictures are not supported (save it as RGB)");
  cinfo->out_color_space = cinfo->num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  BitmapFrame *frame = nullptr;
  e = image_start_frame(IMAGE_FORMAT_JPEG, (int32_t)cinfo->image_width,
                        (int32_t)cinfo->image_height, 32, r->image, &frame);
  if (e) return e;
  jpeg_start_decompress(cinfo);
  if ((e = memblock_alloc(&r->samples, (int64_t)cinfo->output_width * cinfo->output_components)))
    return e;
  ImageSamples layout = {cinfo->output_components, 1, 0, 0};
  while (cinfo->output_scanline < cinfo->output_height) {
    int32_t y = (int32_t)cinfo->output_scanline;
    JSAMPROW row = r->samples;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return refuse("JPEG", "the file ends early");
    image_put_words(r->samples, &layout, frame->width, nullptr, frame_row(frame, y));
  }
  return nullptr;
}

ErrorBlock *decode_jpeg(const uint8_t *data, size_t size, int64_t max_pixels, BitmapImage **slot) {
  JpegRead *r = nullptr;  // owned: large, so on the heap
  ErrorBlock *e = heap_alloc(&r, sizeof *r);
  if (e) return e;
  r->max_pixels = max_pixels, r->image = *slot;
  e = jpeg_run(r, data, size);
  jpeg_destroy_decompress(&r->cinfo);
  memblock_free(&r->samples);
  if (r->ended_early)
    e = refuse("JPEG", "the file ends early");
  else if (r->too_many_scans)
    e = error_make(0, "This JPEG file cannot be read: more than %d scans", (int)JPEG_MAX_SCANS);
  else if (r->failed)
    e = refuse("JPEG", r->message);
  heap_free(&r);
  return e;
}

// ---------------------------------------------------------------- GIF

struct GifMemory {
  const uint8_t *data;  // borrowed
  size_t size, at;
};

int gif_take(GifFileType *gif, GifByteType *out, int count) {
  GifMemory *m = (GifMemory *)gif->UserData;
  size_t n = count < 0 ? 0 : (size_t)count;
  if (n > m->size - m->at) n = m->size - m->at;
  memcpy(out, m->data + m->at, n);
  m->at += n;
  return (int)n;
}

ErrorBlock *gif_refuse(int code) {
  switch (code) {
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON:
      return refuse("GIF", "the file ends early");
    case D_GIF_ERR_NOT_ENOUGH_MEM:
      return error_raise(ERR_MEMORY);
    case D_GIF_ERR_IMAGE_DEFECT:
    case D_GIF_ERR_DATA_TOO_BIG:
      return refuse("GIF", "the picture's data is damaged");
    default: {
      const char *text = GifErrorString(code);
      return refuse("GIF", text ? text : "unknown error");
    }
  }
}

// The first image: its transparent colour from the first graphic control
// extension before it that names one, its own colour table or else the
// global one; interlaced rows put back in order.
ErrorBlock *gif_run(GifFileType *gif, int64_t max_pixels, BitmapImage *image) {
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return gif_refuse(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return refuse("GIF", "the file holds no picture");
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType *block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return gif_refuse(gif->Error);
      GraphicsControlBlock control;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && transparent < 0 &&
          DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        transparent = control.TransparentColor;
      while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return gif_refuse(gif->Error);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return refuse("GIF", "unknown record");
    if (DGifGetImageDesc(gif) == GIF_ERROR) return gif_refuse(gif->Error);
    const GifImageDesc &desc = gif->Image;
    ErrorBlock *e = image_check_size(desc.Width, desc.Height, max_pixels);
    if (e) return e;
    const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) return refuse("GIF", "the picture has no colour table");
    BitmapFrame *frame = nullptr;
    if ((e = image_start_frame(IMAGE_FORMAT_GIF, desc.Width, desc.Height, 8, image, &frame)))
      return e;
    uint32_t argb[BITMAP_PALETTE_ENTRIES];
    int count = map->ColorCount > BITMAP_PALETTE_ENTRIES ? BITMAP_PALETTE_ENTRIES : map->ColorCount;
    for (int i = 0; i < count; i++) {
      const GifColorType &c = map->Colors[i];
      argb[i] = (i == transparent ? 0u : 0xFF000000u) | (uint32_t)c.Red << 16 |
                (uint32_t)c.Green << 8 | c.Blue;
    }
    image_set_palette(frame, argb, count);
    // Interlaced rows come in four passes: every 8th row from 0, every 8th
    // from 4, every 4th from 2, every 2nd from 1.
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (desc.Interlace ? 4 : 1); pass++)
      for (int y = desc.Interlace ? start[pass] : 0; y < desc.Height;
           y += desc.Interlace ? step[pass] : 1)
        if (DGifGetLine(gif, frame_row(frame, y), desc.Width) == GIF_ERROR)
          return gif_refuse(gif->Error);
    image_settle_alpha(frame);
    return nullptr;
  }
}

ErrorBlock *decode_gif(const uint8_t *data, size_t size, int64_t max_pixels, BitmapImage **slot) {
  GifMemory memory = {data, size, 0};
  int code = 0;
  GifFileType *gif = DGifOpen(&memory, gif_take, &code);
  if (!gif) return gif_refuse(code);
  ErrorBlock *e = gif_run(gif, max_pixels, *slot);
  DGifCloseFile(gif, &code);
  return e;
}

}  // namespace

ErrorBlock *image_decode(int32_t format, const uint8_t *data, size_t size, int64_t max_pixels,
                         BitmapImage **slot) {
  switch (format) {
    case IMAGE_FORMAT_PNG:
      return decode_png(data, size, max_pixels, slot);
    case IMAGE_FORMAT_JPEG:
      return decode_jpeg(data, size, max_pixels, slot);
    case IMAGE_FORMAT_GIF:
      return decode_gif(data, size, max_pixels, slot);
    default:
      return error_make(0, "This file is not a picture Zarir can read (BMP, PNG, JPEG or GIF)");
  }
}
