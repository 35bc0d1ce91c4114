// Draws the toolbar pictures (Ikony/*.bmp) and the program icon
// (app/aaaa.ico for the Windows resource, toolkit/aaaa_xpm.h for GTK,
// packaging/icons/*.png for the desktop's icon theme).
// Usage: make_pictures <repository root>
#include "toolkit/PictureArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace dazod8o;

namespace {

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// 24-bit BMP; transparent pixels take the usual light toolbar grey.
bool WriteBmp(const std::string& path, const Canvas& c) {
    const Rgba background{0xEF, 0xEF, 0xEF, 255};
    const int rowBytes = (c.Width() * 3 + 3) & ~3;
    const std::uint32_t dataSize = std::uint32_t(rowBytes * c.Height());
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 14 + 40 + dataSize);
    Put32(out, 0);
    Put32(out, 14 + 40);
    Put32(out, 40);
    Put32(out, std::uint32_t(c.Width()));
    Put32(out, std::uint32_t(c.Height()));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, dataSize);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = c.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < c.Width(); ++x) {
            Rgba p = c.At(x, y).a ? c.At(x, y) : background;
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        for (int pad = c.Width() * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    return WriteFile(path, out);
}

// The standard 16-colour palette of icon resources.
const std::uint32_t kPalette16[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

int NearestIndex(Rgba p) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = long(p.r) - long((kPalette16[i] >> 16) & 0xFF);
        long dg = long(p.g) - long((kPalette16[i] >> 8) & 0xFF);
        long db = long(p.b) - long(kPalette16[i] & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

std::vector<std::uint8_t> IconImage(const Canvas& c) {
    const int w = c.Width(), h = c.Height();
    const int xorRow = ((w * 4 + 31) / 32) * 4, andRow = ((w + 31) / 32) * 4;
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, std::uint32_t(w));
    Put32(out, std::uint32_t(h * 2));
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0);
    Put32(out, std::uint32_t((xorRow + andRow) * h));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 0);
    for (std::uint32_t rgb : kPalette16) {
        out.push_back(std::uint8_t(rgb));
        out.push_back(std::uint8_t(rgb >> 8));
        out.push_back(std::uint8_t(rgb >> 16));
        out.push_back(0);
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(std::size_t(xorRow), 0);
        for (int x = 0; x < w; ++x) {
            int index = c.At(x, y).a ? NearestIndex(c.At(x, y)) : 0;
            row[std::size_t(x / 2)] |= std::uint8_t(x % 2 ? index : index << 4);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(std::size_t(andRow), 0);
        for (int x = 0; x < w; ++x)
            if (!c.At(x, y).a)
                row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

bool WriteIco(const std::string& path, const std::vector<Canvas>& images) {
    std::vector<std::uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, unsigned(images.size()));
    std::vector<std::vector<std::uint8_t>> bodies;
    std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
    for (const Canvas& c : images) {
        bodies.push_back(IconImage(c));
        out.push_back(std::uint8_t(c.Width()));
        out.push_back(std::uint8_t(c.Height()));
        out.push_back(16);
        out.push_back(0);
        Put16(out, 1);
        Put16(out, 4);
        Put32(out, std::uint32_t(bodies.back().size()));
        Put32(out, offset);
        offset += std::uint32_t(bodies.back().size());
    }
    for (const auto& body : bodies)
        out.insert(out.end(), body.begin(), body.end());
    return WriteFile(path, out);
}

std::uint32_t Crc(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

void PngChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
    PutBig32(out, std::uint32_t(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBig32(out, Crc(body.data(), body.size()));
}

// RGBA, uncompressed deflate blocks: small icons, no library needed.
bool WritePng(const std::string& path, const Canvas& c) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < c.Height(); ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < c.Width(); ++x) {
            const Rgba p = c.At(x, y);
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.insert(z.end(),
                 {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(~n), std::uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        at += n;
        if (n == 0)
            break;
    }
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(z, (b << 16) | a);
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBig32(header, std::uint32_t(c.Width()));
    PutBig32(header, std::uint32_t(c.Height()));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA
    PngChunk(out, "IHDR", header);
    PngChunk(out, "IDAT", z);
    PngChunk(out, "IEND", {});
    return WriteFile(path, out);
}

std::string Xpm(const std::string& name, const Canvas& c) {
    const char* keys = "0123456789abcdef";
    std::string s = "static const char* const " + name + "[] = {\n";
    s += "    \"" + std::to_string(c.Width()) + " " + std::to_string(c.Height()) + " 17 1\",\n";
    s += "    \"  c None\",\n";
    for (int i = 0; i < 16; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "    \"%c c #%06X\",\n", keys[i], unsigned(kPalette16[i]));
        s += line;
    }
    for (int y = 0; y < c.Height(); ++y) {
        s += "    \"";
        for (int x = 0; x < c.Width(); ++x)
            s += c.At(x, y).a ? keys[NearestIndex(c.At(x, y))] : ' ';
        s += y + 1 < c.Height() ? "\",\n" : "\"};\n";
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <repository root>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    bool ok = true;
    for (const char* name :
         {"polacz.bmp", "pomiar.bmp", "odswiez.bmp", "zapisz.bmp", "odtworz.bmp", "info.bmp"})
        ok = ok && WriteBmp(root + "/Ikony/" + name, ToolPictureArt(name));
    for (int n = 1; ok && n <= 8; ++n)
        ok = WriteBmp(root + "/Ikony/termometr_" + std::to_string(n) + ".bmp", SensorTool(n));
    // The desktop's icons, in the sizes its themes use.
    for (int size : {16, 32, 48, 64, 128, 256})
        ok = ok && WritePng(root + "/packaging/icons/dazod8o-" + std::to_string(size) + ".png",
                            ProgramIcon(size));
    const Canvas icon32 = ProgramIcon(32), icon16 = ProgramIcon(16);
    ok = ok && WriteIco(root + "/app/aaaa.ico", {icon32, icon16});
    if (ok) {
        std::string header =
            "// Generated by tools/make_pictures.cpp; do not edit.\n#pragma once\n\n";
        header += Xpm("aaaa_32_xpm", icon32) + "\n" + Xpm("aaaa_16_xpm", icon16);
        std::ofstream f(root + "/toolkit/aaaa_xpm.h", std::ios::binary);
        f << header;
        ok = bool(f);
    }
    return ok ? 0 : 1;
}
