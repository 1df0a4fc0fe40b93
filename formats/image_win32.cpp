// The decoders on Windows: the system's Windows Imaging Component (WIC),
// reading from memory, so the programs need no DLL of their own. The frame's
// pixels are copied in the decoder's own pixel format and reduced here as on
// Linux (16-bit samples rounded, no gamma, no colour management); only a
// format this file does not know goes through WIC's converter.
#include <wincodec.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "formats/image.h"
#include "services/memblock.h"

namespace {

const char *const FORMAT_NAMES[] = {"", "BMP", "PNG", "JPEG", "GIF"};

// Bytes of samples copied per call for 32-bit frames: a strip of rows, so a
// large picture needs no second copy of itself.
const int64_t STRIP_BYTES = 1 << 22;

// The objects of one decoding, released in the reverse order on every path.
struct Wic {
  IWICImagingFactory *factory;
  IWICStream *stream;
  IWICBitmapDecoder *decoder;
  IWICBitmapFrameDecode *frame;
  IWICPalette *palette;
  IWICFormatConverter *converter;
  uint8_t *samples;  // owned MemBlock: one strip of rows
};

void release(IUnknown *object) {
  if (object) object->Release();
}

// What the user reads for the codes a broken file gives; the call and the
// code follow it, so a report of the message is enough to look further.
const char *hresult_text(HRESULT hr) {
  switch (hr) {
    case WINCODEC_ERR_STREAMREAD:
    case WINCODEC_ERR_STREAMNOTAVAILABLE:
    case HRESULT_FROM_WIN32(ERROR_HANDLE_EOF):
      return "the file ends early";
    case WINCODEC_ERR_BADHEADER:
    case WINCODEC_ERR_UNKNOWNIMAGEFORMAT:
      return "its header is damaged";
    case WINCODEC_ERR_BADIMAGE:
    case WINCODEC_ERR_BADSTREAMDATA:
      return "the picture's data is damaged";
    case WINCODEC_ERR_FRAMEMISSING:
      return "the file holds no picture";
    case WINCODEC_ERR_COMPONENTNOTFOUND:
      return "Windows has no decoder for it";
    case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT:
    case WINCODEC_ERR_UNSUPPORTEDOPERATION:
      return "its kind of pixels is not supported";
    case WINCODEC_ERR_PALETTEUNAVAILABLE:
      return "the picture has no colour table";
    default:
      return "the decoder failed";
  }
}

ErrorBlock *refuse(int32_t format, const char *call, HRESULT hr) {
  if (hr == E_OUTOFMEMORY) return error_raise(ERR_MEMORY);
  return error_make(0, "This %s file cannot be read: %s (%s 0x%08lX)", FORMAT_NAMES[format],
                    hresult_text(hr), call, (unsigned long)hr);
}

enum Kind { INDEXED, GREY, WORDS, CMYK };

// The decoder formats copied as they are; anything else is converted to
// 32-bit BGRA by WIC.
struct PixelFormat {
  const GUID *guid;
  Kind kind;
  int32_t bits;         // bits per pixel as copied
  ImageSamples layout;  // for WORDS
};

const PixelFormat PIXEL_FORMATS[] = {
    {&GUID_WICPixelFormat1bppIndexed, INDEXED, 1, {}},
    {&GUID_WICPixelFormat2bppIndexed, INDEXED, 2, {}},
    {&GUID_WICPixelFormat4bppIndexed, INDEXED, 4, {}},
    {&GUID_WICPixelFormat8bppIndexed, INDEXED, 8, {}},
    {&GUID_WICPixelFormatBlackWhite, GREY, 1, {}},
    {&GUID_WICPixelFormat2bppGray, GREY, 2, {}},
    {&GUID_WICPixelFormat4bppGray, GREY, 4, {}},
    {&GUID_WICPixelFormat8bppGray, GREY, 8, {1, 1, 0, 0}},
    {&GUID_WICPixelFormat16bppGray, WORDS, 16, {1, 2, 0, 0}},
    {&GUID_WICPixelFormat24bppBGR, WORDS, 24, {3, 1, 0, 1}},
    {&GUID_WICPixelFormat24bppRGB, WORDS, 24, {3, 1, 0, 0}},
    {&GUID_WICPixelFormat32bppBGRA, WORDS, 32, {4, 1, 0, 1}},
    {&GUID_WICPixelFormat32bppRGBA, WORDS, 32, {4, 1, 0, 0}},
    {&GUID_WICPixelFormat48bppRGB, WORDS, 48, {3, 2, 0, 0}},
    {&GUID_WICPixelFormat48bppBGR, WORDS, 48, {3, 2, 0, 1}},
    {&GUID_WICPixelFormat64bppRGBA, WORDS, 64, {4, 2, 0, 0}},
    {&GUID_WICPixelFormat64bppBGRA, WORDS, 64, {4, 2, 0, 1}},
    {&GUID_WICPixelFormat32bppCMYK, CMYK, 32, {}},
};
const PixelFormat CONVERTED = {&GUID_WICPixelFormat32bppBGRA, WORDS, 32, {4, 1, 0, 1}};

// Palette and grey pictures: the indices straight into the frame's rows
// (both pack them most significant bits first), and the palette.
ErrorBlock *copy_indexed(Wic *w, int32_t format, const PixelFormat *pixels, BitmapFrame *frame) {
  UINT bytes = (UINT)frame->row_stride * (UINT)frame->height;
  HRESULT hr = w->frame->CopyPixels(nullptr, (UINT)frame->row_stride, bytes, frame->pixels);
  if (FAILED(hr)) return refuse(format, "IWICBitmapSource::CopyPixels", hr);
  if (pixels->kind == GREY) {
    image_grey_palette(frame, pixels->bits);
    return nullptr;
  }
  hr = w->factory->CreatePalette(&w->palette);
  if (SUCCEEDED(hr)) hr = w->frame->CopyPalette(w->palette);
  WICColor colours[BITMAP_PALETTE_ENTRIES];
  UINT count = 0;
  if (SUCCEEDED(hr)) hr = w->palette->GetColors(BITMAP_PALETTE_ENTRIES, colours, &count);
  if (FAILED(hr)) return refuse(format, "IWICBitmapFrameDecode::CopyPalette", hr);
  image_set_palette(frame, colours, (int32_t)count);
  return nullptr;
}

// Every other picture: strips of rows in the source's samples, each row
// made into the frame's words as on Linux.
ErrorBlock *copy_words(Wic *w, int32_t format, IWICBitmapSource *source, const PixelFormat *pixels,
                       BitmapFrame *frame) {
  const int64_t row_bytes = ((int64_t)frame->width * pixels->bits + 7) / 8;
  int64_t strip_rows = STRIP_BYTES / row_bytes;
  if (strip_rows < 1) strip_rows = 1;
  if (strip_rows > frame->height) strip_rows = frame->height;
  ErrorBlock *e = memblock_alloc(&w->samples, row_bytes * strip_rows);
  if (e) return e;
  const ImageSamples *layout = &pixels->layout;
  if (layout->channels == 2 || layout->channels == 4) frame->flags |= FRAME_FLAG_ALPHA;
  for (int32_t y = 0; y < frame->height; y += (int32_t)strip_rows) {
    int32_t rows = frame->height - y < strip_rows ? frame->height - y : (int32_t)strip_rows;
    WICRect rect = {0, y, frame->width, rows};
    HRESULT hr = source->CopyPixels(&rect, (UINT)row_bytes, (UINT)(row_bytes * rows), w->samples);
    if (FAILED(hr)) return refuse(format, "IWICBitmapSource::CopyPixels", hr);
    for (int32_t r = 0; r < rows; r++)
      image_put_words(w->samples + r * row_bytes, layout, frame->width, nullptr,
                      frame_row(frame, y + r));
  }
  return nullptr;
}

ErrorBlock *decode(Wic *w, int32_t format, const uint8_t *data, size_t size, int64_t max_pixels,
                   BitmapImage *image) {
  const GUID *container = format == IMAGE_FORMAT_PNG    ? &GUID_ContainerFormatPng
                          : format == IMAGE_FORMAT_JPEG ? &GUID_ContainerFormatJpeg
                                                        : &GUID_ContainerFormatGif;
  if (size > MAXDWORD) return error_make(0, "The file is too large to read");
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void **>(&w->factory));
  if (FAILED(hr)) return refuse(format, "CoCreateInstance WICImagingFactory", hr);
  hr = w->factory->CreateStream(&w->stream);
  // The stream only reads the bytes; WIC's signature is not const-correct.
  if (SUCCEEDED(hr)) hr = w->stream->InitializeFromMemory(const_cast<BYTE *>(data), (DWORD)size);
  if (FAILED(hr)) return refuse(format, "IWICStream::InitializeFromMemory", hr);
  // The decoder of the format the first bytes named, never one WIC picks.
  hr = w->factory->CreateDecoder(*container, nullptr, &w->decoder);
  if (FAILED(hr)) return refuse(format, "IWICImagingFactory::CreateDecoder", hr);
  hr = w->decoder->Initialize(w->stream, WICDecodeMetadataCacheOnDemand);
  if (FAILED(hr)) return refuse(format, "IWICBitmapDecoder::Initialize", hr);
  hr = w->decoder->GetFrame(0, &w->frame);
  if (FAILED(hr)) return refuse(format, "IWICBitmapDecoder::GetFrame", hr);
  UINT width = 0, height = 0;
  hr = w->frame->GetSize(&width, &height);
  if (FAILED(hr)) return refuse(format, "IWICBitmapSource::GetSize", hr);
  ErrorBlock *e = image_check_size(width, height, max_pixels);
  if (e) return e;
  WICPixelFormatGUID guid;
  hr = w->frame->GetPixelFormat(&guid);
  if (FAILED(hr)) return refuse(format, "IWICBitmapSource::GetPixelFormat", hr);

  const PixelFormat *pixels = nullptr;
  for (const PixelFormat &p : PIXEL_FORMATS)
    if (IsEqualGUID(guid, *p.guid)) pixels = &p;
  if (pixels && pixels->kind == CMYK)
    return error_make(0,
                      "This %s file cannot be read: CMYK pictures are not supported (save it "
                      "as RGB)",
                      FORMAT_NAMES[format]);
  // A JPEG's grey is a 32-bit frame like its colour (only PNG's grey is a
  // palette picture).
  if (pixels && pixels->kind == GREY && format == IMAGE_FORMAT_JPEG) {
    static const PixelFormat jpeg_grey = {&GUID_WICPixelFormat8bppGray, WORDS, 8, {1, 1, 0, 0}};
    pixels = &jpeg_grey;
  }
  IWICBitmapSource *source = w->frame;
  if (!pixels) {
    hr = w->factory->CreateFormatConverter(&w->converter);
    if (SUCCEEDED(hr))
      hr = w->converter->Initialize(w->frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                    nullptr, 0.0, WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) return refuse(format, "IWICFormatConverter::Initialize", hr);
    source = w->converter;
    pixels = &CONVERTED;
  }

  const bool words = pixels->kind == WORDS;
  BitmapFrame *frame = nullptr;
  e = image_start_frame(format, (int32_t)width, (int32_t)height, words ? 32 : pixels->bits, image,
                        &frame);
  if (!e)
    e = words ? copy_words(w, format, source, pixels, frame)
              : copy_indexed(w, format, pixels, frame);
  if (!e) image_settle_alpha(frame);
  return e;
}

}  // namespace

ErrorBlock *image_decode(int32_t format, const uint8_t *data, size_t size, int64_t max_pixels,
                         BitmapImage **slot) {
  if (format != IMAGE_FORMAT_PNG && format != IMAGE_FORMAT_JPEG && format != IMAGE_FORMAT_GIF)
    return error_make(0, "This file is not a picture Zarir can read (BMP, PNG, JPEG or GIF)");
  // A thread that already has COM keeps its own mode; ours is undone after.
  HRESULT com = CoInitialize(nullptr);
  Wic w = {};
  ErrorBlock *e = decode(&w, format, data, size, max_pixels, *slot);
  memblock_free(&w.samples);
  release(w.converter);
  release(w.palette);
  release(w.frame);
  release(w.decoder);
  release(w.stream);
  release(w.factory);
  if (SUCCEEDED(com)) CoUninitialize();
  return e;
}
