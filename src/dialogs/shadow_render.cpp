#include "dialogs/shadow_render.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace {

// A row's covered columns [start, end).
struct Span {
    std::int32_t start;
    std::int32_t end;
};

// Sharpness and darkness are bytes in the shadow window's settings.
int ClampByte(int v) {
    return std::clamp(v, 0, 255);
}

// Rows of a bitmap are stored bottom-up; these address them from the top.
DWORD* RowFromTop(ShadowBitmap& bitmap, int row) {
    return bitmap.pixels.data() + static_cast<std::size_t>(bitmap.height - 1 - row) * bitmap.width;
}

void FillColumns(ShadowBitmap& bitmap, int row, long long from, long long to, DWORD value) {
    from = std::max<long long>(from, 0);
    to = std::min<long long>(to, bitmap.width);
    if (from >= to) return;
    DWORD* pixels = RowFromTop(bitmap, row);
    std::fill(pixels + from, pixels + to, value);
}

// The outline's first and last pixel of every window row. `outlineRows` is in window columns;
// `working` in shadow columns, with the window's row y at index y + 1 + max(size, 0) and empty
// rows above and below for the erosion to read.
void ScanOutline(HRGN outline, int width, int height, int size, std::vector<Span>& outlineRows,
                 std::vector<Span>& working) {
    const Span empty{width, 0};
    const int shift = std::max(size, 0);
    for (int y = 0; y < height; ++y) {
        Span& out = outlineRows[y];
        Span& work = working[static_cast<std::size_t>(y) + 1 + shift];
        out = empty;
        work = empty;
        if (!outline) continue;
        int x0 = 0;
        while (x0 < width && !PtInRegion(outline, x0, y)) ++x0;
        if (x0 == width) continue;
        int x1 = width - 1;
        while (x1 > x0 && !PtInRegion(outline, x1, y)) --x1;
        out = Span{x0, x1 + 1};
        work = Span{x0 + size, x1 + 1 + size};
    }
}

// Shrinks every span by one pixel on each side and by its neighbours above and below, so the
// dark core stays clear of the window's edge by the width of the blur.
void Erode(std::vector<Span>& spans, std::vector<Span>& scratch) {
    const std::size_t n = spans.size() - 2;
    scratch.front() = spans.front();
    scratch.back() = spans.back();
    for (std::size_t j = 1; j <= n; ++j) {
        const Span& a = spans[j - 1];
        const Span& b = spans[j];
        const Span& c = spans[j + 1];
        scratch[j].start = std::max({a.start, b.start, c.start}) + 1;
        scratch[j].end = std::min({a.end, b.end, c.end}) - 1;
    }
    spans.swap(scratch);
}

// A disc of radius k: solid out to `core`, then fading linearly over sharpness + 1 pixels.
std::vector<DWORD> MakeKernel(int k, int core, int sharpness, int darkness, COLORREF color) {
    const int side = 2 * k + 1;
    std::vector<DWORD> kernel(static_cast<std::size_t>(side) * side, 0);
    const DWORD centre = ShadowPixel(color, darkness);
    for (int v = 0; v < side; ++v) {
        for (int u = 0; u < side; ++u) {
            const double d = std::sqrt(static_cast<double>((u - k) * (u - k) + (v - k) * (v - k)));
            DWORD& px = kernel[static_cast<std::size_t>(v) * side + u];
            if (d < core) {
                px = centre;
            } else if (d <= k) {
                // Kept in this exact order of operations: the outermost ring's alpha depends
                // on how the double rounds (150 at sharpness 5 gives 24, not 25).
                const double alpha = (1.0 - (d - core) / (sharpness + 1)) * darkness;
                px = ShadowPixel(color, static_cast<unsigned>(std::clamp(alpha, 0.0, 255.0)));
            }
        }
    }
    return kernel;
}

// Writes the kernel centred on (x, row), keeping whichever pixel is darker.
void Stamp(ShadowBitmap& bitmap, const std::vector<DWORD>& kernel, int k, int x, int row) {
    const int side = 2 * k + 1;
    for (int v = 0; v < side; ++v) {
        const int r = row - k + v;
        if (r < 0 || r >= bitmap.height) continue;
        DWORD* pixels = RowFromTop(bitmap, r);
        const DWORD* source = kernel.data() + static_cast<std::size_t>(v) * side;
        for (int u = 0; u < side; ++u) {
            const int c = x - k + u;
            if (c < 0 || c >= bitmap.width) continue;
            if (source[u] > pixels[c]) pixels[c] = source[u];
        }
    }
}

}  // namespace

DWORD ShadowPixel(COLORREF color, unsigned alpha) {
    alpha = std::min(alpha, 255u);
    const DWORD r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    return (alpha << 24) | ((r * alpha / 255) << 16) | ((g * alpha / 255) << 8) | (b * alpha / 255);
}

bool AllocateShadowBitmap(int windowWidth, int windowHeight, int size, ShadowBitmap* bitmap) {
    *bitmap = ShadowBitmap{};
    const long long width = static_cast<long long>(windowWidth) + 2LL * size;
    const long long height = static_cast<long long>(windowHeight) + 2LL * size;
    if (windowWidth <= 0 || windowHeight <= 0 || width <= 0 || height <= 0) return false;
    // The byte count is a 32-bit field of the bitmap header; the span arithmetic stays in 32
    // bits with room to spare as long as it fits.
    constexpr long long maxBytes = std::numeric_limits<DWORD>::max();
    if (width > maxBytes / 4 / height) return false;
    try {
        bitmap->pixels.assign(static_cast<std::size_t>(width * height), 0);
    } catch (const std::bad_alloc&) {
        // A shadow is decoration: a window too large for one simply has none.
        bitmap->pixels.clear();
        return false;
    }
    bitmap->width = static_cast<int>(width);
    bitmap->height = static_cast<int>(height);
    return true;
}

void RenderShadow(ShadowBitmap& bitmap, HRGN outline, int windowWidth, int windowHeight,
                  const ShadowLook& look) {
    const int W = windowWidth, H = windowHeight, S = look.size;
    if (W <= 0 || H <= 0 || bitmap.pixels.empty()) return;
    if (bitmap.width != static_cast<long long>(W) + 2LL * S ||
        bitmap.height != static_cast<long long>(H) + 2LL * S ||
        bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height) {
        return;
    }
    const int SH = bitmap.height;
    const int P = ClampByte(look.sharpness), D = ClampByte(look.darkness);
    const long long X = look.offsetX, Y = look.offsetY;

    // Outline and span tables. Rows 0 and N + 1 of the working table stay empty.
    const std::size_t N = static_cast<std::size_t>(std::max(H, SH));
    const Span empty{W, 0};
    std::vector<Span> working(N + 2, empty);
    std::vector<Span> outlineRows(static_cast<std::size_t>(H), empty);
    ScanOutline(outline, W, H, S, outlineRows, working);

    if (P > S) {
        std::vector<Span> scratch(N + 2, empty);
        for (int i = 0; i < P - S; ++i) Erode(working, scratch);
    }

    // From here on the working table is addressed by shadow row.
    const int rowBase = 1 + std::max(-S, 0);
    auto spanOf = [&](int row) -> const Span& { return working[row + rowBase]; };

    const int K = std::max(S, P);
    const int R = S > P ? S - P : 0;
    const std::vector<DWORD> kernel = MakeKernel(K, R, P, D, look.color);
    const DWORD centre = ShadowPixel(look.color, D);

    // Blurred edge: the kernel is stamped only where a row's span starts or ends beyond its
    // neighbours'; the inside is filled below in one pass.
    for (int i = K; i <= SH - K - 1; ++i) {
        const Span& above = spanOf(i - 1);
        const Span& row = spanOf(i);
        const Span& below = spanOf(i + 1);
        if (row.start >= row.end) continue;
        int x = row.start;
        const int leftEnd = std::min(std::max(above.start, below.start) + 1, row.end);
        for (; x < leftEnd; ++x) Stamp(bitmap, kernel, K, x, i);
        x = std::max(x, std::min(above.end, below.end) - 1);
        for (; x < row.end; ++x) Stamp(bitmap, kernel, K, x, i);
    }

    // Fill the dark core and clear what lies under the window.
    const long long first = std::min<long long>(K, std::max<long long>(S - Y, 0));
    const long long last = std::max<long long>(SH - K, std::min<long long>(H + S - Y, H + 2LL * S));
    for (int i = static_cast<int>(first); i < last; ++i) {
        const Span& span = spanOf(i);
        const long long p = i - S + Y;
        if (p < 0 || p >= H) {
            FillColumns(bitmap, i, span.start, span.end, centre);
            continue;
        }
        const Span& over = outlineRows[static_cast<std::size_t>(p)];
        const long long a = over.start + S - X;
        const long long e = over.end + S - X;
        FillColumns(bitmap, i, span.start, std::min<long long>(a, span.end), centre);
        FillColumns(bitmap, i, a, e, 0);
        FillColumns(bitmap, i, std::max<long long>(e, span.start), span.end, centre);
    }
}
