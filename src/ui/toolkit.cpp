#include "ui/toolkit.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "console/console.h"
#include "console/runtime.h"
#include "gfx/video.h"
#include "sound/sound.h"

const uint8_t* SkinImage;
uint8_t MousePresent;

uint8_t ItemTextColour;
uint8_t ItemShadowColour;
uint8_t ItemFrame;
uint8_t ItemSelectedFrame;
uint8_t ItemPressedFrame;
uint8_t ItemBackground;
uint8_t ListTextColour;
uint8_t ListBackColour;
uint8_t ListFrame;
uint8_t ListBackground;
uint8_t TitleColour;
uint8_t TitleShadowColour;
uint8_t WindowFrame;
uint8_t WindowBackground;
uint8_t WindowFont;
uint8_t CharWidth;
uint8_t LineHeight;

namespace {

// The toolkit's settings as the start-up gives them.
void DefaultSettings() {
  ItemTextColour = 0;
  ItemShadowColour = 10;
  ItemFrame = 3;
  ItemSelectedFrame = 4;
  ItemPressedFrame = 5;
  ItemBackground = 6;
  ListTextColour = 2;
  ListBackColour = 0;
  ListFrame = 2;
  ListBackground = 7;
  TitleColour = 0;
  TitleShadowColour = 11;
  WindowFrame = 1;
  WindowBackground = 6;
  WindowFont = 0;
  CharWidth = 8;
  LineHeight = 8;
}

}  // namespace

void ResetToolkitState() {
  SkinImage = nullptr;  // the skin's picture is gone with its run
  MousePresent = 0;
  DefaultSettings();
}

namespace {
const bool g_started = (ResetToolkitState(), true);
}

namespace {

// Round(p / q) for q > 0, halves away from zero.
int RoundDiv(int p, int q) {
  return p >= 0 ? (2 * p + q) / (2 * q) : -((-2 * p + q) / (2 * q));
}

// One element of the skin picture, located by walking the headers from row 1.
struct Element {
  const uint8_t* pixels = nullptr;  // the element's first pixel (row 0, column 0)
  int pictureWidth = 0;             // W: the step from one row to the next
  int rowsLeft = 0;                 // rows of the picture from the element's row 0 on
  int w = 0;
  int h = 0;
  uint8_t key = 0;

  uint8_t At(int c, int r) const { return pixels[size_t(r) * size_t(pictureWidth) + size_t(c)]; }
};

// Finds element k; false when the skin does not hold it. Headers and elements that would
// reach past the end of the picture count as missing, so a damaged skin draws nothing.
bool FindElement(const uint8_t* skin, uint8_t k, Element& element) {
  if (skin == nullptr) return false;
  const int W = (skin[0] | skin[1] << 8) + 1;
  const int H = (skin[2] | skin[3] << 8) + 1;
  const uint8_t* pixels = skin + 4;
  if (W < 16) return false;  // too narrow for a header
  const uint8_t key = pixels[0];
  int row = 1;
  for (int n = 1;; ++n) {
    if (row >= H) return false;
    const uint8_t* header = pixels + size_t(row) * size_t(W);
    int w = 0, h = 0;
    for (int bit = 0; bit < 8; ++bit) {
      w = w << 1 | (header[bit] != key);
      h = h << 1 | (header[8 + bit] != key);
    }
    if (w == 0) return false;
    if (n == k) {
      element = Element{header + W, W, H - row - 1, w, h, key};
      return true;
    }
    row += 1 + h;
  }
}

// The block edges of styles 4 to 6 along one axis: edge[0] = start, edge[i] =
// Round(i * num / den) + start for 0 < i < count, edge[last + 1] = end, with
// last = Trunc(span * den / num). Returns last, at most count - 1 so that the blocks never
// reach past the element.
int BlockEdges(int count, int num, int den, int start, int span, int end, int* edge) {
  if (num <= 0) return -1;  // no mode set, or an empty rectangle
  edge[0] = start;
  for (int i = 1; i < count; ++i) edge[i] = RoundDiv(i * num, den) + start;
  int last = span * den / num;  // truncated toward zero
  if (last > count - 1) last = count - 1;
  if (last >= 0) edge[last + 1] = end;
  return last;
}

// Blocks i and i + 1 share the column xs[i + 1], blocks j and j + 1 the row ys[j + 1]; the later
// block covers the shared line. In the 15- and 16-bit modes, with the whole grain on the screen,
// each band of blocks is made as one row of pixels and copied to every row of the band, the
// bands in the same order; the pixels are those of a Bar per block. False when it cannot.
bool FillBlocksBySpans(int16_t x1, int16_t y1, const Element& e, const int* xs, int n,
                       const int* ys, int m) {
  const int left = x1 + xs[0], right = x1 + xs[n + 1];
  const int top = y1 + ys[0], bottom = y1 + ys[m + 1];
  if (left < 0 || top < 0 || right > MaxX || bottom > MaxY || left > right || top > bottom) {
    return false;
  }
  for (int i = 0; i <= n; ++i) {
    if (xs[i] > xs[i + 1]) return false;
  }
  for (int j = 0; j <= m; ++j) {
    if (ys[j] > ys[j + 1]) return false;
  }
  uint16_t band[800];
  const size_t width = size_t(right - left) + 1;
  if (width > std::size(band)) return false;
  size_t pitch = 0;
  ScreenPixel* first =
      ScreenRect16(uint16_t(left), uint16_t(top), uint16_t(right), uint16_t(bottom), pitch);
  if (first == nullptr) return false;
  const uint16_t* pixels = PalettePixels16();
  for (int j = 0; j <= m; ++j) {
    for (int i = 0; i <= n; ++i) {
      const uint16_t value = pixels[e.At(i, j)];
      for (int x = xs[i]; x <= xs[i + 1]; ++x) band[x - xs[0]] = value;
    }
    for (int y = ys[j]; y <= ys[j + 1]; ++y) {
      std::memcpy(first + size_t(y - ys[0]) * pitch, band, 2 * width);
    }
  }
  SetFillColour(e.At(n, m));
  return true;
}

void FillBlocks(int16_t x1, int16_t y1, const Element& e, const int* xs, int n, const int* ys,
                int m, bool dotted) {
  if (n < 0 || m < 0) return;
  if (!dotted && FillBlocksBySpans(x1, y1, e, xs, n, ys, m)) return;
  for (int j = 0; j <= m; ++j) {
    for (int i = 0; i <= n; ++i) {
      const uint8_t colour = e.At(i, j);
      const int bx1 = x1 + xs[i], bx2 = x1 + xs[i + 1];
      const int by1 = y1 + ys[j], by2 = y1 + ys[j + 1];
      if (!dotted) {
        SetFillColour(colour);
        Bar(uint16_t(bx1), uint16_t(by1), uint16_t(bx2), uint16_t(by2));
        continue;
      }
      for (int y = by1 + (by1 & 1); y <= by2; y += 2) {
        for (int x = bx1 + (bx1 & 1); x <= bx2; x += 2) {
          PutPixel(uint16_t(x), uint16_t(y), colour);
        }
      }
    }
  }
}

void Rule(int x1, int y1, int x2, int y2, uint8_t colour) {
  SetFillColour(colour);
  Bar(uint16_t(x1), uint16_t(y1), uint16_t(x2), uint16_t(y2));
}

void DrawFrame(int x1, int y1, int x2, int y2, const Element& e) {
  // The corners, then the four lines of each border.
  const int corners[4][2] = {{x1, y1}, {x2 - 3, y1}, {x1, y2 - 3}, {x2 - 3, y2 - 3}};
  for (int corner = 0; corner < 4; ++corner) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        PutPixel(uint16_t(corners[corner][0] + c), uint16_t(corners[corner][1] + r),
                 e.At(8 * corner + c, r));
      }
    }
  }
  for (int i = 0; i < 4; ++i) Rule(x1 + i, y1 + 4, x1 + i, y2 - 4, e.At(i, 4));
  for (int i = 0; i < 4; ++i) Rule(x2 - 3 + i, y1 + 4, x2 - 3 + i, y2 - 4, e.At(8 + i, 4));
  for (int i = 0; i < 4; ++i) Rule(x1 + 4, y1 + i, x2 - 4, y1 + i, e.At(16 + i, 4));
  for (int i = 0; i < 4; ++i) Rule(x1 + 4, y2 - 3 + i, x2 - 4, y2 - 3 + i, e.At(24 + i, 4));
}

}  // namespace

void InitToolkit() {
  WriteText("Window toolkit 1.04 - skinned frames, menus and dialogs ");
  SpeakerOn = 0;
  if (MouseReset() != 0) {
    WriteText("[Mouse detected]");
    MousePresent = 1;
  } else {
    MousePresent = 0;
  }
  WriteLine("");
  DefaultSettings();
}

void SetSkin(const uint8_t* image) {
  SkinImage = image;
}

void DrawPanel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* skin, uint8_t k,
               uint8_t s) {
  if (k == 0 || s == 0 || s > 6) return;
  Element e;
  if (!FindElement(skin, k, e)) return;
  if (s == 3) {
    // The frame's pieces lie in the first 28 columns of its first five rows.
    if (e.pictureWidth < 28 || e.rowsLeft < 5) return;
    DrawFrame(x1, y1, x2, y2, e);
    return;
  }
  if (e.w > e.pictureWidth || e.h > e.rowsLeft) return;
  if (s <= 2) {
    for (int r = 0; r < e.h; ++r) {
      for (int c = 0; c < e.w; ++c) {
        const uint8_t colour = e.At(c, r);
        if (s == 2 && colour == e.key) continue;
        PutPixel(uint16_t(x1 + c), uint16_t(y1 + r), colour);
      }
    }
    return;
  }
  int xs[257], ys[257];
  int n, m;
  if (s == 4) {
    // The grain of the element stretched over the whole screen less 8 pixels.
    n = BlockEdges(e.w, MaxX - 7, e.w, 4, x2 - x1 - 8, x2 - x1 - 4, xs);
    m = BlockEdges(e.h, MaxY - 7, e.h, 4, y2 - y1 - 8, y2 - y1 - 4, ys);
  } else {
    n = BlockEdges(e.w, x2 - x1 + 1, e.w, 0, x2 - x1, x2 - x1, xs);
    m = BlockEdges(e.h, y2 - y1 + 1, e.h, 0, y2 - y1, y2 - y1, ys);
  }
  FillBlocks(x1, y1, e, xs, n, ys, m, s == 6);
}

void SetupShades(uint8_t* palette, uint8_t r, uint8_t g, uint8_t b) {
  const int base[3] = {r > 50 ? 50 : r, g > 50 ? 50 : g, b > 50 ? 50 : b};
  const int sum = base[0] + base[1] + base[2];
  // a = sum / 3; colour 6 is a x 1.25 = sum x 5 / 12, colour 7 a x 1.2 = sum x 2 / 5.
  const int grey6 = RoundDiv(sum * 5, 12);
  const int grey7 = RoundDiv(sum * 2, 5);
  for (int c = 0; c < 3; ++c) {
    palette[3 * 6 + c] = uint8_t(grey6);
    palette[3 * 7 + c] = uint8_t(grey7);
  }
  // Colours 8 to 15: the base colour darkening step by step (factors in thousandths).
  static constexpr int Factor[8] = {1000, 875, 786, 714, 643, 571, 464, 393};
  for (int i = 0; i < 8; ++i) {
    for (int c = 0; c < 3; ++c)
      palette[3 * (8 + i) + c] = uint8_t(RoundDiv(base[c] * Factor[i], 1000));
  }
}
