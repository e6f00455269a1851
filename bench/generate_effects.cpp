// Writes a deterministic effects file of about the requested size, laid out as the tracker
// saves one: CR LF line ends, two-blank indentation, Base64 volumes and noises, one "int"
// element per frame. The same arguments always give the same bytes.
//
// Usage: generate_effects OUTPUT MEBIBYTES
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// SplitMix64: small, fast, and the same sequence on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // A value from 0 to bound - 1.
  std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }

 private:
  std::uint64_t state_;
};

void AppendBase64(std::string& out, const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (two ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += two ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
}

// One effect of 16 to 112 frames; some names carry an accented letter (UTF-8, written in
// octal escapes, which end after three digits whatever follows).
void AppendEffect(std::string& out, Random& random, std::uint32_t number) {
  static const char* const kNames[] = {"Disparo", "Explosi\303\263n", "Salto",  "Moneda",
                                       "Golpe",   "Ca\303\255da",     "Alarma", "Puerta"};
  const std::uint32_t frames = 16 + random.Below(97);
  std::vector<std::uint8_t> volumes(frames);
  std::vector<std::uint8_t> noises(frames);
  std::vector<std::uint32_t> tones(frames);
  std::uint32_t tone = random.Below(4096);
  for (std::uint32_t i = 0; i < frames; ++i) {
    volumes[i] = static_cast<std::uint8_t>(random.Below(16));
    noises[i] = static_cast<std::uint8_t>(random.Below(32));
    // Mostly slides within the tone range, now and then a jump or a value beyond it.
    tone = random.Below(8) == 0 ? random.Below(4096) : (tone + random.Below(64)) % 4096;
    tones[i] = random.Below(64) == 0 ? tone + 4096 * random.Below(16) : tone;
  }
  out += "  <Fx>\r\n    <Name>";
  out += kNames[number % 8];
  out += ' ';
  out += std::to_string(number);
  out += "</Name>\r\n    <Volumes>";
  AppendBase64(out, volumes);
  out += "</Volumes>\r\n    <Noises>";
  AppendBase64(out, noises);
  out += "</Noises>\r\n    <Frequencies>\r\n";
  for (const std::uint32_t value : tones) {
    out += "      <int>";
    out += std::to_string(value);
    out += "</int>\r\n";
  }
  out += "    </Frequencies>\r\n  </Fx>\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: generate_effects OUTPUT MEBIBYTES\n");
    return 2;
  }
  const long mebibytes = std::strtol(argv[2], nullptr, 10);
  if (mebibytes <= 0 || mebibytes > 1024) {
    std::fprintf(stderr, "generate_effects: size must be 1 to 1024 MiB\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const std::uint64_t target = static_cast<std::uint64_t>(mebibytes) << 20;
  const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<FxFile>\r\n";
  const std::string tail = "</FxFile>\r\n";
  std::uint64_t written = head.size();
  bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
  Random random(0x46583241534Du + static_cast<std::uint64_t>(mebibytes));
  std::string effect;
  for (std::uint32_t number = 0; ok && written + tail.size() < target; ++number) {
    effect.clear();
    AppendEffect(effect, random, number);
    ok = std::fwrite(effect.data(), 1, effect.size(), file) == effect.size();
    written += effect.size();
  }
  ok = ok && std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
  if (std::fclose(file) != 0 || !ok) {
    std::fprintf(stderr, "generate_effects: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
