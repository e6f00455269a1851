// Reading a file into a document: the file goes into Expat's own buffer in pieces and
// Expat's events build the tree.
#include <expat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "xml/convert.hpp"
#include "xml/document.hpp"
#include "xml/parser.hpp"
#include "xml/tree.hpp"

namespace fx::xml {
namespace {

using detail::Conversion;

// Bytes read and parsed at a time.
constexpr std::int32_t kPieceSize = 16384;

// Everything a load works with besides the document it builds.
struct Loader {
  // Where the tree grows.
  detail::TreeBuilder tree;
  // The Expat parser.
  XML_Parser parser = nullptr;
  // Set once a node record, name or text could not be had; later events are ignored.
  bool buildFailed = false;
  // With a visitor the loader streams: only the subtrees of the root's child elements are
  // built, one at a time.
  const ElementVisitor* visit = nullptr;
  // Elements open while streaming.
  std::int32_t depth = 0;
  // True once the root element's start tag was read.
  bool rooted = false;
  // True while a child element of the root is open and not yet handed over.
  bool childOpen = false;
  // What the visitor threw, for the caller once the parser is out of the way.
  std::exception_ptr thrown;
  // With a text query the loader reads the root's child elements without nodes.
  struct TextReader* texts = nullptr;
};

// While streaming, events outside the root's child elements build nothing.
bool Outside(const Loader& loader) {
  return loader.visit != nullptr && loader.depth < 2;
}

// Hands the finished child element to the visitor and empties the tree for the next one.
// Expat is C: an exception must not cross it, so it is kept and parsing stops.
void HandOver(Loader& loader) {
  loader.childOpen = false;
  detail::FinishTree(loader.tree);
  try {
    (*loader.visit)(loader.tree.document->documentNode->firstChild);
  } catch (...) {
    loader.thrown = std::current_exception();
    loader.buildFailed = true;
    if (loader.parser != nullptr) XML_StopParser(loader.parser, XML_FALSE);
  }
  detail::ResetTree(loader.tree);
}

Loader& LoaderOf(void* userData) {
  return *static_cast<Loader*>(userData);
}

std::int32_t ToInt32(XML_Size value) {
  constexpr auto kLargest = static_cast<XML_Size>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(std::min(value, kLargest));
}

void RecordFailure(const Loader& loader, std::int32_t code, const char* message) {
  XmlDocument* document = loader.tree.document;
  document->errorCode = code;
  document->errorLine = ToInt32(XML_GetCurrentLineNumber(loader.parser));
  document->errorColumn = ToInt32(XML_GetCurrentColumnNumber(loader.parser) + 1);
  document->errorMessage = message != nullptr ? message : "";
}

void RecordExpatFailure(const Loader& loader, std::int32_t code) {
  RecordFailure(loader, code, XML_ErrorString(static_cast<XML_Error>(code)));
}

// Without memory for a node record, a name or a text the failure is recorded like a
// missing parse buffer and every later event is ignored, so the tree stays as built and
// nothing is left out unnoticed.
void NoMemory(Loader& loader) {
  loader.buildFailed = true;
  RecordExpatFailure(loader, kErrorNoMemory);
}

// Makes a node under the current one; false when no record could be had.
bool Open(Loader& loader, XmlNodeKind kind) {
  if (detail::OpenNode(loader.tree, kind) != nullptr) return true;
  NoMemory(loader);
  return false;
}

void Append(Loader& loader, const XML_Char* data, std::size_t length, Conversion conversion) {
  if (data != nullptr && !detail::AppendText(loader.tree, data, length, conversion)) {
    NoMemory(loader);
  }
}

std::size_t LengthOf(const XML_Char* text) {
  return text != nullptr ? std::strlen(text) : 0;
}

void XMLCALL OnStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed) return;
  if (loader.visit != nullptr) {
    loader.rooted = true;
    if (++loader.depth < 2) return;
    if (loader.depth == 2) loader.childOpen = true;
  }
  if (!Open(loader, XmlNodeKind::ElementNode)) return;
  XmlNode* element = loader.tree.currentNode;
  element->name = detail::StoreName(loader.tree, name);
  // Most elements have no attributes: the call is saved for them.
  const bool hasAttributes = attributes != nullptr && attributes[0] != nullptr;
  if (element->name == nullptr ||
      (hasAttributes && !detail::StoreAttributes(loader.tree, attributes, element))) {
    return NoMemory(loader);
  }
  detail::OfferTextRoom(loader.tree);
}

void XMLCALL OnEndElement(void* userData, const XML_Char* /*name*/) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed) return;
  if (loader.visit == nullptr) return detail::CloseNode(loader.tree);
  const std::int32_t depth = loader.depth--;
  if (depth < 2) return;
  detail::CloseNode(loader.tree);
  if (depth == 2) HandOver(loader);
}

void XMLCALL OnCharacterData(void* userData, const XML_Char* data, int length) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || length <= 0 || Outside(loader)) return;
  if (!detail::AppendCharacterData(loader.tree, data, static_cast<std::size_t>(length))) {
    NoMemory(loader);
  }
}

// Everything without a handler of its own arrives here as the file's raw text, internal
// entity references included (they are not expanded).
void XMLCALL OnDefault(void* userData, const XML_Char* data, int length) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || length <= 0 || Outside(loader)) return;
  Append(loader, data, static_cast<std::size_t>(length), Conversion::kName);
}

void XMLCALL OnComment(void* userData, const XML_Char* data) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || Outside(loader) || !Open(loader, XmlNodeKind::CommentNode)) return;
  Append(loader, data, LengthOf(data), Conversion::kText);
  if (!loader.buildFailed) detail::CloseNode(loader.tree);
}

void XMLCALL OnStartCdata(void* userData) {
  Loader& loader = LoaderOf(userData);
  if (!loader.buildFailed && !Outside(loader)) Open(loader, XmlNodeKind::CDataNode);
}

void XMLCALL OnEndCdata(void* userData) {
  Loader& loader = LoaderOf(userData);
  // A CDATA section holds no element: it ends at the depth it started.
  if (!loader.buildFailed && !Outside(loader)) detail::CloseNode(loader.tree);
}

void XMLCALL OnInstruction(void* userData, const XML_Char* target, const XML_Char* data) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || Outside(loader) || !Open(loader, XmlNodeKind::InstructionNode)) return;
  loader.tree.currentNode->name = detail::StoreName(loader.tree, target);
  if (loader.tree.currentNode->name == nullptr) return NoMemory(loader);
  Append(loader, data, LengthOf(data), Conversion::kText);
  if (!loader.buildFailed) detail::CloseNode(loader.tree);
}

// The DtdNode's text starts with the document type name; an internal subset keeps the node
// current, so its declarations are appended as written.
void XMLCALL OnStartDoctype(void* userData, const XML_Char* doctypeName,
                            const XML_Char* /*systemId*/, const XML_Char* /*publicId*/,
                            int hasInternalSubset) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || Outside(loader) || !Open(loader, XmlNodeKind::DtdNode)) return;
  Append(loader, doctypeName, LengthOf(doctypeName), Conversion::kName);
  if (hasInternalSubset == 0 && !loader.buildFailed) detail::CloseNode(loader.tree);
}

void XMLCALL OnEndDoctype(void* userData) {
  Loader& loader = LoaderOf(userData);
  if (!loader.buildFailed && !Outside(loader) &&
      loader.tree.currentNode->kind == XmlNodeKind::DtdNode) {
    detail::CloseNode(loader.tree);
  }
}

// The XML declaration adds nothing to the tree; the handler keeps it from the default one.
void XMLCALL OnXmlDeclaration(void* /*userData*/, const XML_Char* /*version*/,
                              const XML_Char* /*encoding*/, int /*standalone*/) {}

// ---- Texts without nodes -------------------------------------------------------------
//
// Levels count from the child element of the root (0). An element opened at level L has
// the element open at level L - 1 as its parent; comments, CDATA sections and instructions
// opened while the element at level L - 1 is the innermost are at level L too.

// A query path split into its element names, and how far it is matched in the child.
struct QueryPath {
  std::vector<std::string> names;
  // Names matched so far: the element of names[j] is open at level j + 1, or was.
  std::size_t matched = 0;
  // The deepest matched element closed before the path's element was found (NodeAtPath
  // takes the first element of each name only): nothing can match any more.
  bool closed = false;
};

// What an open element of the child stands for in the query.
struct Role {
  // Bit i: the element of the query's text i.
  std::uint64_t texts = 0;
  // A node of the run.
  bool run = false;
};

// Bits of Role::texts: the query's first 64 texts are read, the others stay empty.
constexpr std::size_t kMostTexts = 64;

// Zero-ended converted text that grows in place; its memory is kept from child to child.
struct TextBuffer {
  // Room; `used` bytes of text, then a zero (once anything was written).
  std::vector<char> bytes;
  std::size_t used = 0;
  // Whether a conversion may have written a zero byte, so that a text ends at its first zero
  // rather than where the next begins.
  bool mayHoldZero = false;

  // Room for `more` bytes and a zero after them, at the text's end.
  char* Room(std::size_t more) {
    if (bytes.size() < used + more + 1) bytes.resize(std::max(2 * bytes.size(), used + more + 1));
    return bytes.data() + used;
  }
  // The text now ends at `end`, which Room gave room for.
  void End(char* end) {
    used = static_cast<std::size_t>(end - bytes.data());
    *end = '\0';
  }
  // The text from byte `start` up to its first zero byte, which is at `end` (the zero after
  // it) or before.
  std::string_view View(std::size_t start, std::size_t end) const {
    if (bytes.empty()) return {};
    return mayHoldZero ? std::string_view(bytes.data() + start)
                       : std::string_view(bytes.data() + start, end - start);
  }
  // Empties the text, keeping the memory.
  void Clear() {
    if (!bytes.empty()) End(bytes.data());
    mayHoldZero = false;
  }
};

struct TextReader {
  const TextsVisitor* visit = nullptr;
  // The texts' paths, then the run's when there is one.
  std::vector<QueryPath> paths;
  std::size_t textCount = 0;
  bool hasRun = false;
  // The level of the run's nodes.
  std::size_t runLevel = 0;
  // Bit L (the last bit: L or deeper): some path can match an element opened at level L.
  std::uint64_t candidateLevels = 0;
  // Each text's bytes so far, converted as the tree converts them.
  std::vector<TextBuffer> texts;
  // The run's texts one after another, each ended by a zero, and where each starts.
  TextBuffer run;
  std::vector<std::size_t> runStarts;
  bool runStarted = false;
  bool runEnded = false;
  // The roles of the child's open elements, by level, and the innermost one's.
  std::vector<Role> roles;
  Role current;
  // A CDATA section is open (its text is its own), and it is a node of the run.
  bool cdataOpen = false;
  bool cdataRun = false;
  // What the visitor gets, its vectors kept from child to child.
  ChildTexts handed;
};

// The bit of candidateLevels for `level`.
std::uint64_t LevelBit(std::size_t level) {
  return std::uint64_t{1} << std::min<std::size_t>(level, 63);
}

void FindCandidates(TextReader& reader) {
  reader.candidateLevels = 0;
  for (const QueryPath& path : reader.paths) {
    if (!path.closed && path.matched < path.names.size())
      reader.candidateLevels |= LevelBit(path.matched + 1);
  }
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    names.emplace_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return names;
    start = slash + 1;
  }
}

void PrepareReader(TextReader& reader, const TextQuery& query, const TextsVisitor& visit) {
  reader.visit = &visit;
  reader.textCount = query.texts.size();
  for (const std::string& path : query.texts) reader.paths.push_back({SplitPath(path)});
  reader.hasRun = !query.run.empty();
  if (reader.hasRun) {
    reader.paths.push_back({SplitPath(query.run)});
    reader.runLevel = reader.paths.back().names.size();
  }
  reader.texts.resize(reader.textCount);
  reader.handed.texts.resize(reader.textCount);
}

// Starts a child: nothing of the last one is kept but the memory.
void StartChild(TextReader& reader) {
  for (QueryPath& path : reader.paths) {
    path.matched = 0;
    path.closed = false;
  }
  FindCandidates(reader);
  for (TextBuffer& text : reader.texts) text.Clear();
  reader.run.Clear();
  reader.runStarts.clear();
  reader.runStarted = reader.runEnded = false;
  reader.roles.clear();
  reader.current = Role{};
  reader.cdataOpen = reader.cdataRun = false;
}

// Whether a node opened at `level` belongs to the run begun earlier.
bool InRun(const TextReader& reader, std::size_t level) {
  return reader.runStarted && !reader.runEnded && level == reader.runLevel;
}

// A new node of the run, its text empty for now; the text before it keeps its zero. Inlined
// where it is called, as AppendConverted is: they run once or more for every frame.
[[gnu::always_inline]] inline void StartRunNode(TextReader& reader) {
  if (!reader.runStarts.empty()) ++reader.run.used;
  reader.run.End(reader.run.Room(0));
  reader.runStarts.push_back(reader.run.used);
}

// Appends converted parser text, as AppendText converts it into a node's text.
[[gnu::always_inline]] inline void AppendConverted(TextBuffer& out, const char* utf8,
                                                   std::size_t length, Conversion conversion,
                                                   std::int32_t lineEnd) {
  char* start = out.Room(conversion == Conversion::kText ? 2 * length : length);
  if (conversion == Conversion::kText) {
    // Only a two-byte sequence gives a zero byte.
    bool wide = false;
    out.End(ConvertTextInto(utf8, length, lineEnd, start, &wide));
    if (wide) out.mayHoldZero = true;
    return;
  }
  const std::size_t written = ConvertName(utf8, length, start);
  out.End(start + written);
  // A name's two-byte sequence gives one byte for two.
  if (written != length) out.mayHoldZero = true;
}

// Text for the innermost open node of the child.
void AppendToCurrent(Loader& loader, const char* utf8, std::size_t length, Conversion conversion) {
  TextReader& reader = *loader.texts;
  const std::int32_t lineEnd = loader.tree.document->lineEnd;
  if (reader.cdataOpen) {
    if (reader.cdataRun) AppendConverted(reader.run, utf8, length, conversion, lineEnd);
    return;
  }
  for (std::uint64_t bits = reader.current.texts; bits != 0; bits &= bits - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(bits));
    AppendConverted(reader.texts[i], utf8, length, conversion, lineEnd);
  }
  if (reader.current.run) AppendConverted(reader.run, utf8, length, conversion, lineEnd);
}

// Whether nothing read now belongs to a text of the query.
bool Unwanted(const TextReader& reader) {
  return reader.cdataOpen ? !reader.cdataRun : reader.current.texts == 0 && !reader.current.run;
}

// Whether an element of the parser's `utf8` name has the tree's name `name` (ConvertName's).
bool NamedAs(const char* utf8, const std::string& name) {
  std::size_t length = 0;
  unsigned bits = 0;
  for (; utf8[length] != '\0'; ++length) bits |= static_cast<unsigned char>(utf8[length]);
  if (bits < 0x80) return name == std::string_view(utf8, length);
  std::string converted(length, '\0');
  converted.resize(ConvertName(utf8, length, converted.data()));
  return converted == name;
}

// Hands the child's texts to the visitor; as HandOver, an exception stops parsing.
void HandOverTexts(Loader& loader) {
  loader.childOpen = false;
  TextReader& reader = *loader.texts;
  for (std::size_t i = 0; i < reader.textCount; ++i)
    reader.handed.texts[i] = reader.texts[i].View(0, reader.texts[i].used);
  // Each text of the run ends at the zero before the next one's start.
  const std::vector<std::size_t>& starts = reader.runStarts;
  reader.handed.run.resize(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] - 1 : reader.run.used;
    reader.handed.run[k] = reader.run.View(starts[k], end);
  }
  try {
    (*reader.visit)(reader.handed);
  } catch (...) {
    loader.thrown = std::current_exception();
    loader.buildFailed = true;
    if (loader.parser != nullptr) XML_StopParser(loader.parser, XML_FALSE);
  }
}

// Runs `step`; memory that cannot be had ends the load as the tree's loader ends it.
template <typename Step>
void Guarded(Loader& loader, const Step& step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
    NoMemory(loader);
  }
}

// The role of an element opened at `level` with the parser's name `name`.
Role OpenElement(TextReader& reader, std::size_t level, const XML_Char* name) {
  Role role;
  if (InRun(reader, level)) {
    role.run = true;
    StartRunNode(reader);
  }
  if (level == 0 || (reader.candidateLevels & LevelBit(level)) == 0) return role;
  bool changed = false;
  for (std::size_t i = 0; i < reader.paths.size(); ++i) {
    QueryPath& path = reader.paths[i];
    if (path.closed || path.matched == path.names.size() || level != path.matched + 1 ||
        !NamedAs(name, path.names[path.matched]))
      continue;
    changed = true;
    if (++path.matched < path.names.size()) continue;
    if (i < reader.textCount) {
      if (i < kMostTexts) role.texts |= std::uint64_t{1} << i;
    } else {
      reader.runStarted = true;
      role.run = true;
      StartRunNode(reader);
    }
  }
  if (changed) FindCandidates(reader);
  return role;
}

void XMLCALL OnStartTexts(void* userData, const XML_Char* name, const XML_Char** /*attributes*/) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed) return;
  loader.rooted = true;
  if (++loader.depth < 2) return;
  TextReader& reader = *loader.texts;
  const auto level = static_cast<std::size_t>(loader.depth - 2);
  Guarded(loader, [&] {
    if (level == 0) {
      loader.childOpen = true;
      StartChild(reader);
    }
    reader.current = OpenElement(reader, level, name);
    reader.roles.push_back(reader.current);
  });
}

void XMLCALL OnEndTexts(void* userData, const XML_Char* /*name*/) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed) return;
  const std::int32_t depth = loader.depth--;
  if (depth < 2) return;
  TextReader& reader = *loader.texts;
  const auto level = static_cast<std::size_t>(depth - 2);
  // The deepest matched element of a path not yet found closes: the path ends unfound.
  if ((reader.candidateLevels & LevelBit(level + 1)) != 0) {
    for (QueryPath& path : reader.paths) {
      if (path.matched < path.names.size() && level == path.matched) path.closed = true;
    }
    FindCandidates(reader);
  }
  if (reader.runStarted && level + 1 == reader.runLevel) reader.runEnded = true;
  reader.roles.pop_back();
  reader.current = reader.roles.empty() ? Role{} : reader.roles.back();
  if (depth == 2) HandOverTexts(loader);
}

void XMLCALL OnCharacterDataTexts(void* userData, const XML_Char* data, int length) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || length <= 0 || loader.depth < 2 || Unwanted(*loader.texts)) return;
  Guarded(loader, [&] {
    AppendToCurrent(loader, data, static_cast<std::size_t>(length), Conversion::kText);
  });
}

void XMLCALL OnDefaultTexts(void* userData, const XML_Char* data, int length) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || length <= 0 || loader.depth < 2 || Unwanted(*loader.texts)) return;
  Guarded(loader, [&] {
    AppendToCurrent(loader, data, static_cast<std::size_t>(length), Conversion::kName);
  });
}

// A comment or an instruction: a node that opens and closes at once, holding `data`.
void WholeNode(Loader& loader, const XML_Char* data) {
  if (loader.buildFailed || loader.depth < 2) return;
  TextReader& reader = *loader.texts;
  if (!InRun(reader, static_cast<std::size_t>(loader.depth - 1))) return;
  Guarded(loader, [&] {
    StartRunNode(reader);
    if (data != nullptr) {
      AppendConverted(reader.run, data, LengthOf(data), Conversion::kText,
                      loader.tree.document->lineEnd);
    }
  });
}

void XMLCALL OnCommentTexts(void* userData, const XML_Char* data) {
  WholeNode(LoaderOf(userData), data);
}

void XMLCALL OnInstructionTexts(void* userData, const XML_Char* /*target*/, const XML_Char* data) {
  WholeNode(LoaderOf(userData), data);
}

void XMLCALL OnStartCdataTexts(void* userData) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || loader.depth < 2) return;
  TextReader& reader = *loader.texts;
  reader.cdataOpen = true;
  reader.cdataRun = InRun(reader, static_cast<std::size_t>(loader.depth - 1));
  if (reader.cdataRun) Guarded(loader, [&] { StartRunNode(reader); });
}

void XMLCALL OnEndCdataTexts(void* userData) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || loader.depth < 2) return;
  loader.texts->cdataOpen = loader.texts->cdataRun = false;
}

// No document type declaration stands inside the root element: without nodes they are
// parsed and dropped, as the streamed tree drops them.
void XMLCALL OnStartDoctypeTexts(void*, const XML_Char*, const XML_Char*, const XML_Char*, int) {}
void XMLCALL OnEndDoctypeTexts(void*) {}

// Where a load takes its bytes from: a file through OsFiles, or bytes in memory.
class Source {
 public:
  virtual ~Source() = default;
  // Opens the input and tells its size; a status other than kLoaded when it cannot.
  virtual LoadStatus Open(std::int64_t& size, std::string& reason) = 0;
  // Reads up to `count` bytes; the number read, 0 or less when none could be.
  virtual std::int32_t Read(void* bytes, std::int32_t count) = 0;
  // Ends the reading.
  virtual void Close() {}
};

class FileSource final : public Source {
 public:
  FileSource(const std::string& path, platform::OsFiles& files) : path_(path), files_(files) {}
  LoadStatus Open(std::int64_t& size, std::string& reason) override {
    if (path_.empty()) return LoadStatus::kMissing;
    handle_ = files_.OpenForRead(path_.c_str());
    if (handle_ == platform::kNoHandle) {
      reason = files_.LastError();
      return LoadStatus::kMissing;
    }
    size = files_.Size(handle_);
    return LoadStatus::kLoaded;
  }
  std::int32_t Read(void* bytes, std::int32_t count) override {
    return files_.Read(handle_, bytes, count);
  }
  void Close() override {
    if (handle_ != platform::kNoHandle) files_.Close(handle_);
    handle_ = platform::kNoHandle;
  }

 private:
  const std::string& path_;
  platform::OsFiles& files_;
  platform::OsHandle handle_ = platform::kNoHandle;
};

class BytesSource final : public Source {
 public:
  explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
  LoadStatus Open(std::int64_t& size, std::string& /*reason*/) override {
    size = bytes_.size() <= static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(bytes_.size())
               : std::numeric_limits<std::int64_t>::max();
    return LoadStatus::kLoaded;
  }
  std::int32_t Read(void* bytes, std::int32_t count) override {
    const std::size_t n = std::min(static_cast<std::size_t>(count), bytes_.size() - at_);
    std::memcpy(bytes, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<std::int32_t>(n);
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The status of a document whose parse began.
LoadStatus StatusOf(std::int32_t errorCode) {
  if (errorCode == 0) return LoadStatus::kLoaded;
  if (errorCode == kErrorNoMemory) return LoadStatus::kNoMemory;
  if (errorCode == kErrorFileRead) return LoadStatus::kReadError;
  return LoadStatus::kParseError;
}

// Loads from `source`, building the whole tree, or with `visit` streaming its root's
// child elements, or with `texts` reading their texts without nodes.
LoadResult Load(Source& source, const ElementVisitor* visit, TextReader* texts = nullptr) {
  const bool streamed = visit != nullptr || texts != nullptr;
  LoadResult result;
  std::int64_t size = 0;
  result.status = source.Open(size, result.reason);
  if (result.status != LoadStatus::kLoaded || size <= 0 ||
      size > std::numeric_limits<std::int32_t>::max()) {
    source.Close();
    if (result.status == LoadStatus::kLoaded) {
      result.status = size == 0  ? LoadStatus::kEmpty
                      : size < 0 ? LoadStatus::kFolder
                                 : LoadStatus::kTooLarge;
    }
    return result;
  }

  XML_Parser parser = detail::CreateParser();
  if (parser == nullptr) {
    source.Close();
    result.status = LoadStatus::kNoMemory;
    return result;
  }
  // The same set of handlers either way, so that Expat parses alike.
  if (texts == nullptr) {
    XML_SetElementHandler(parser, OnStartElement, OnEndElement);
    XML_SetCharacterDataHandler(parser, OnCharacterData);
    XML_SetDefaultHandler(parser, OnDefault);
    XML_SetCommentHandler(parser, OnComment);
    XML_SetCdataSectionHandler(parser, OnStartCdata, OnEndCdata);
    XML_SetProcessingInstructionHandler(parser, OnInstruction);
    XML_SetDoctypeDeclHandler(parser, OnStartDoctype, OnEndDoctype);
  } else {
    XML_SetElementHandler(parser, OnStartTexts, OnEndTexts);
    XML_SetCharacterDataHandler(parser, OnCharacterDataTexts);
    XML_SetDefaultHandler(parser, OnDefaultTexts);
    XML_SetCommentHandler(parser, OnCommentTexts);
    XML_SetCdataSectionHandler(parser, OnStartCdataTexts, OnEndCdataTexts);
    XML_SetProcessingInstructionHandler(parser, OnInstructionTexts);
    XML_SetDoctypeDeclHandler(parser, OnStartDoctypeTexts, OnEndDoctypeTexts);
  }
  XML_SetXmlDeclHandler(parser, OnXmlDeclaration);

  // A streamed document holds one subtree at a time: its arena starts small; without
  // nodes it holds nothing but the line end and the failure.
  constexpr std::size_t kStreamArena = 65536;
  constexpr std::size_t kTextsArena = 64;
  XmlDocument* document =
      detail::CreateDocument(texts != nullptr   ? kTextsArena
                             : visit != nullptr ? kStreamArena
                                                : static_cast<std::size_t>(size));
  if (document == nullptr) {
    XML_ParserFree(parser);
    source.Close();
    result.status = LoadStatus::kNoMemory;
    return result;
  }
  Loader loader;
  loader.tree = {document, document->documentNode, nullptr};
  loader.parser = parser;
  loader.visit = visit;
  loader.texts = texts;
  XML_SetUserData(parser, &loader);

  const auto expected = static_cast<std::int32_t>(size);
  std::int32_t total = 0;
  while (total < expected) {
    const std::int32_t piece = std::min(kPieceSize, expected - total);
    void* buffer = XML_GetBuffer(parser, piece);
    if (buffer == nullptr) {
      RecordExpatFailure(loader, kErrorNoMemory);
      break;
    }
    // A read that delivers nothing would repeat for ever: the load ends as failed.
    const std::int32_t got = std::min(source.Read(buffer, piece), piece);
    if (got <= 0) {
      RecordFailure(loader, kErrorFileRead, kErrorFileReadMessage);
      break;
    }
    total += got;
    if (document->lineEnd == kLineEndNone) {
      document->lineEnd = DetectLineEnd(buffer, static_cast<std::size_t>(got));
    }
    if (XML_ParseBuffer(parser, got, total >= expected ? XML_TRUE : XML_FALSE) ==
        XML_STATUS_ERROR) {
      if (!loader.buildFailed) RecordExpatFailure(loader, XML_GetErrorCode(parser));
      break;
    }
    if (loader.buildFailed) break;
  }

  detail::FinishTree(loader.tree);
  XML_ParserFree(parser);
  loader.parser = nullptr;
  source.Close();
  result.rooted = streamed ? loader.rooted : document->rootElement != nullptr;
  result.errorCode = document->errorCode;
  result.errorLine = document->errorLine;
  result.errorColumn = document->errorColumn;
  result.errorMessage = document->errorMessage;
  result.status = StatusOf(document->errorCode);
  if (!streamed) {
    result.document = document;
    return result;
  }
  // Parsing stopped inside a child element: it goes out as far as it was built.
  if (!loader.thrown && loader.childOpen) {
    if (texts != nullptr) {
      HandOverTexts(loader);
    } else {
      HandOver(loader);
    }
  }
  FreeDocument(document);
  if (loader.thrown) std::rethrow_exception(loader.thrown);
  return result;
}

}  // namespace

LoadResult LoadFile(const std::string& path, platform::OsFiles& files) {
  FileSource source(path, files);
  return Load(source, nullptr);
}

LoadResult LoadBytes(std::string_view bytes) {
  BytesSource source(bytes);
  return Load(source, nullptr);
}

LoadResult StreamFile(const std::string& path, platform::OsFiles& files,
                      const ElementVisitor& visit) {
  FileSource source(path, files);
  return Load(source, &visit);
}

LoadResult StreamBytes(std::string_view bytes, const ElementVisitor& visit) {
  BytesSource source(bytes);
  return Load(source, &visit);
}

LoadResult StreamTextsFile(const std::string& path, platform::OsFiles& files,
                           const TextQuery& query, const TextsVisitor& visit) {
  TextReader reader;
  try {
    PrepareReader(reader, query, visit);
  } catch (const std::bad_alloc&) {
    LoadResult result;
    result.status = LoadStatus::kNoMemory;
    return result;
  }
  FileSource source(path, files);
  return Load(source, nullptr, &reader);
}

LoadResult StreamTextsBytes(std::string_view bytes, const TextQuery& query,
                            const TextsVisitor& visit) {
  TextReader reader;
  try {
    PrepareReader(reader, query, visit);
  } catch (const std::bad_alloc&) {
    LoadResult result;
    result.status = LoadStatus::kNoMemory;
    return result;
  }
  BytesSource source(bytes);
  return Load(source, nullptr, &reader);
}

}  // namespace fx::xml
