// Host tool run at build time: writes the three identity words of the embedded image
// and, unless a real image is given, the generated test image.
//   MakeImage <out-dir> <version> <processor> <model> [--test-image]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Resources hold 16-bit words little-endian, as the updater reads them.
bool WriteWord(const std::string& path, const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 0);
    if (*text == '\0' || *end != '\0' || v < 0 || v > 0xFFFF) {
        std::fprintf(stderr, "MakeImage: %s is not a 16-bit value\n", text);
        return false;
    }
    return WriteFile(path, {std::uint8_t(v & 0xFF), std::uint8_t(v >> 8)});
}

// Not a unit's firmware: a pattern that differs from row to row and carries the framing
// bytes $10 and $03 (alone, doubled and as $10 $03) in every row, so that every write
// exercises the frame stuffing.
std::vector<std::uint8_t> TestImage() {
    std::vector<std::uint8_t> image(65536);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = std::uint8_t((i * 7 + (i >> 7) * 13) & 0xFF);
    for (std::size_t row = 0; row < 512; ++row) {
        const std::size_t base = row * 128;
        image[base + 40] = 0x10;
        image[base + 41] = 0x03;
        image[base + 80] = 0x10;
        image[base + 81] = 0x10;
        image[base + 82] = 0x03;
        image[base + 127] = 0x10;
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: MakeImage <out-dir> <version> <processor> <model> "
                             "[--test-image]\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = WriteWord(dir + "/FW_VER", argv[2]) && WriteWord(dir + "/PROC_NUM", argv[3]) &&
              WriteWord(dir + "/KP_NUM", argv[4]);
    if (ok && argc > 5 && std::string(argv[5]) == "--test-image")
        ok = WriteFile(dir + "/HFILE", TestImage());
    if (!ok) std::fprintf(stderr, "MakeImage: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
