// Saving a game as text and reading it back. The text is one field per
// line, "<name> <values>", after a version line; numbers are written so
// that reading them gives back exactly the same values.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "phone-sim/game/game.h"
#include "phone-sim/game/layout.h"
#include "phone-sim/game/platform.h"

namespace jumpbot::sim {

namespace {

// Turns a GameState into lines of text and back. saveGame appends the version line and then the
// fields in a fixed order; loadGame walks the same order through a Reader, which hands out one
// line at a time as views into the caller's text. A line out of place, malformed or out of range
// makes the whole load return nullopt, so no half-read state gets out. Adding or moving a field
// means changing both functions together.
constexpr std::string_view kVersionLine = "jumpsim-game 2";

template <typename T>
void appendNumber(std::string* out, T value) {
  char buffer[64];
  // Without a format or precision, to_chars writes the shortest digits that from_chars reads back
  // to the same double, so 0.1 is stored as "0.1". The result has no terminating null, hence the
  // append up to result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out->append(buffer, result.ptr);
}

void appendPlatform(std::string* out, std::string_view name, const Platform& p) {
  out->append(name);
  out->append(p.shape == PlatformShape::kBox ? " box" : " cylinder");
  // parsePlatform reads the values by position, so this order must match its v[1] to v[5].
  for (const double value : {p.x, p.y, p.halfWidth, p.halfDepth, p.height}) {
    out->push_back(' ');
    appendNumber(out, value);
  }
  out->push_back(' ');
  appendNumber(out, p.color);
  out->push_back('\n');
}

// The words of one line, split at single spaces.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t space = line.find(' ', start);
    // For "piece 360 742.5" the spaces at 5 and 9 give "piece" and "360"; the last find returns
    // npos, and substr clamps the huge count to the end of the line, giving "742.5". Two spaces in
    // a row yield an empty word, which parseNumber rejects.
    out.push_back(line.substr(start, space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return out;
}

template <typename T>
bool parseNumber(std::string_view text, T* value) {
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  // The number must fill the whole word: "12x" stops early at the x, and a value too large for T
  // sets ec.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
  // from_chars also accepts "inf" and "nan", which would otherwise slip into the positions and
  // sizes.
  if constexpr (std::is_floating_point_v<T>) return std::isfinite(*value);
  return true;
}

// Reads the lines of a saved state one by one, each checked for its name
// and number of values.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  // The values of the next line, which must be named `name` and hold
  // `count` values; nullopt otherwise.
  std::optional<std::vector<std::string_view>> field(std::string_view name, std::size_t count) {
    const std::optional<std::string_view> line = nextLine();
    if (!line) return std::nullopt;
    std::vector<std::string_view> parts = words(*line);
    // The name is itself a word, hence count + 1. The line is already consumed when this fails, so
    // a caller cannot retry it under another name.
    if (parts.size() != count + 1 || parts[0] != name) return std::nullopt;
    parts.erase(parts.begin());
    return parts;
  }

  std::optional<std::string_view> nextLine() {
    const std::size_t end = rest_.find('\n');
    // A last line without its newline counts as missing, so a text cut off in mid-line is refused
    // rather than read with a shortened number.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    return line;
  }

  bool atEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

template <typename T>
bool readScalar(Reader* reader, std::string_view name, T* value) {
  const auto values = reader->field(name, 1);
  return values && parseNumber((*values)[0], value);
}

// The seven values of a platform line: its shape, x, y, half width, half
// depth, height and colour.
bool parsePlatform(const std::vector<std::string_view>& v, Platform* p) {
  if (v.size() != 7) return false;
  if (v[0] == "box") {
    p->shape = PlatformShape::kBox;
  } else if (v[0] == "cylinder") {
    p->shape = PlatformShape::kCylinder;
  } else {
    return false;
  }
  return parseNumber(v[1], &p->x) && parseNumber(v[2], &p->y) &&
         parseNumber(v[3], &p->halfWidth) && parseNumber(v[4], &p->halfDepth) &&
         parseNumber(v[5], &p->height) && parseNumber(v[6], &p->color) && p->halfWidth > 0 &&
         p->halfDepth > 0 && p->height >= 0 && p->color >= 0 && p->color < kPaletteSize;
}

bool readPlatform(Reader* reader, std::string_view name, Platform* p) {
  const auto values = reader->field(name, 7);
  return values && parsePlatform(*values, p);
}

// The line of the platform left behind: "previous none" before the first
// landing.
bool readPrevious(Reader* reader, std::optional<Platform>* previous) {
  // Read with nextLine rather than field, because the line holds either one value or seven;
  // parsePlatform's own size check covers the second case.
  const std::optional<std::string_view> line = reader->nextLine();
  if (!line) return false;
  std::vector<std::string_view> parts = words(*line);
  if (parts.empty() || parts[0] != "previous") return false;
  parts.erase(parts.begin());
  if (parts.size() == 1 && parts[0] == "none") {
    previous->reset();
    return true;
  }
  Platform p;
  if (!parsePlatform(parts, &p)) return false;
  *previous = p;
  return true;
}

}  // namespace

std::string saveGame(const GameState& state) {
  std::string out(kVersionLine);
  out.push_back('\n');
  const auto scalar = [&](std::string_view name, auto value) {
    out.append(name);
    out.push_back(' ');
    appendNumber(&out, value);
    out.push_back('\n');
  };
  scalar("seed", state.seed);
  // Written as a number because loadGame reads it into an int and accepts just 0 or 1.
  scalar("over", state.over ? 1 : 0);
  scalar("presses", state.presses);
  scalar("landed", state.landed);
  scalar("score", state.score);
  scalar("random", state.random);
  scalar("world-height", state.worldHeight);
  out.append("piece ");
  appendNumber(&out, state.pieceX);
  out.push_back(' ');
  appendNumber(&out, state.pieceY);
  out.push_back('\n');
  if (state.previous) {
    appendPlatform(&out, "previous", *state.previous);
  } else {
    out.append("previous none\n");
  }
  appendPlatform(&out, "current", state.current);
  appendPlatform(&out, "next", state.next);
  return out;
}

std::optional<GameState> loadGame(std::string_view text) {
  Reader reader(text);
  // An empty optional compares unequal to the version line, so text without a newline fails here
  // too.
  if (reader.nextLine() != kVersionLine) return std::nullopt;
  GameState state;
  int over = 0;
  if (!readScalar(&reader, "seed", &state.seed) || !readScalar(&reader, "over", &over) ||
      !readScalar(&reader, "presses", &state.presses) ||
      !readScalar(&reader, "landed", &state.landed) ||
      !readScalar(&reader, "score", &state.score) ||
      !readScalar(&reader, "random", &state.random) ||
      !readScalar(&reader, "world-height", &state.worldHeight)) {
    return std::nullopt;
  }
  const auto piece = reader.field("piece", 2);
  if (!piece || !parseNumber((*piece)[0], &state.pieceX) ||
      !parseNumber((*piece)[1], &state.pieceY)) {
    return std::nullopt;
  }
  // atEnd comes last, so anything after the "next" line, even a blank line, rejects the save.
  if (!readPrevious(&reader, &state.previous) ||
      !readPlatform(&reader, "current", &state.current) ||
      !readPlatform(&reader, "next", &state.next) || !reader.atEnd()) {
    return std::nullopt;
  }
  // These checks span fields or need limits that parsing alone does not enforce: 3 landed out of 2
  // presses parses well but is refused.
  if ((over != 0 && over != 1) || state.presses < 0 || state.landed < 0 ||
      state.landed > state.presses || state.score < 0 || state.worldHeight < kMinWorldHeight) {
    return std::nullopt;
  }
  state.over = over == 1;
  return state;
}

}  // namespace jumpbot::sim
