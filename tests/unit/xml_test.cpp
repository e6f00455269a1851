// Tests of the XML document tree and its loading.
#include <expat.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/counting_files.hpp"
#include "support/temp_folder.hpp"
#include "xml/convert.hpp"
#include "xml/document.hpp"
#include "xml/tree.hpp"

namespace fx::xml {
namespace {

std::string Fixture(const std::string& name) {
  return std::string(FX_FIXTURES) + "/xml/" + name;
}

using fx::test::CountingFiles;
using fx::test::TempFolder;

// ConvertText of a whole text, sized by a counting pass first.
std::string ConvertedText(std::string_view utf8, std::int32_t lineEnd) {
  std::string text(ConvertText(utf8.data(), utf8.size(), lineEnd, nullptr), '\0');
  ConvertText(utf8.data(), utf8.size(), lineEnd, text.data());
  return text;
}

// ConvertName of a whole text, sized by a counting pass first.
std::string ConvertedName(std::string_view utf8) {
  std::string name(ConvertName(utf8.data(), utf8.size(), nullptr), '\0');
  ConvertName(utf8.data(), utf8.size(), name.data());
  return name;
}

// Every test starts and ends with no document alive and no pool.
class XmlTest : public ::testing::Test {
 protected:
  void TearDown() override {
    detail::SetNodePoolLimit(-1);
    FreeAllDocuments();
  }

  XmlDocument* Load(const std::string& name) { return LoadFile(Fixture(name), disk).document; }

  // The files that the tests read.
  CountingFiles disk;
};

// Kinds and texts of nodes.
using KindsAndTexts = std::vector<std::pair<XmlNodeKind, std::string>>;

// The kind and text of each child of `node`, in order.
KindsAndTexts Children(const XmlNode* node) {
  KindsAndTexts children;
  for (XmlNode* child = FirstChild(node); child != nullptr; child = NextSibling(child)) {
    children.emplace_back(child->kind, NodeText(child));
  }
  return children;
}

std::string NameOf(const XmlNode* node) {
  return node != nullptr && node->name != nullptr ? node->name : "";
}

// `count` copies of `piece`, made from copies of a thousand at a time.
std::string Repeat(const std::string& piece, int count) {
  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += piece;
  std::string result;
  result.reserve(piece.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count / 1000; ++i) result += thousand;
  for (int i = 0; i < count % 1000; ++i) result += piece;
  return result;
}

// UTF-16 with a byte-order mark of the given Basic Multilingual Plane code points.
std::string Utf16(const std::u16string& units, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : std::u16string(u"\uFEFF") + units) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

using Kind = XmlNodeKind;

// ---- Tree and navigation -----------------------------------------------------------------

TEST_F(XmlTest, ElementTextIsItsOwnCharacterDataWithChildrenCutOut) {
  XmlDocument* document = Load("mixed_content.xml");
  ASSERT_NE(document, nullptr);
  XmlNode* a = RootElement(document);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(NodeText(a), "xz");
  XmlNode* b = FirstChild(a);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(NameOf(b), "b");
  EXPECT_EQ(NodeText(b), "y");
  EXPECT_EQ(NextSibling(b), nullptr);
  EXPECT_EQ(b->parent, a);
  EXPECT_EQ(b->document, document);
}

TEST_F(XmlTest, NavigationGivesEveryKindAndPathsPassOverAllButElements) {
  XmlDocument* document = Load("node_kinds.xml");
  ASSERT_NE(document, nullptr);
  XmlNode* r = RootElement(document);
  EXPECT_EQ(Children(r), (KindsAndTexts{{Kind::InstructionNode, "data"},
                                        {Kind::ElementNode, ""},
                                        {Kind::CommentNode, " note "},
                                        {Kind::ElementNode, ""}}));
  EXPECT_EQ(NameOf(FirstChild(r)), "target");

  XmlNode* e2 = NodeAtPath(r, "e2");
  ASSERT_NE(e2, nullptr);
  EXPECT_EQ(e2->previousSibling->kind, Kind::CommentNode);
  EXPECT_EQ(Children(e2), (KindsAndTexts{{Kind::CDataNode, "x<y"}}));
  EXPECT_EQ(NodeText(e2), "");
  EXPECT_EQ(NodeAtPath(r, "target"), nullptr);
}

TEST_F(XmlTest, PathsTakeTheFirstElementOfExactlyEachName) {
  XmlDocument* document = Load("paths.xml");
  ASSERT_NE(document, nullptr);
  XmlNode* first = NodeAtPath(RootElement(document), "effect");
  ASSERT_NE(first, nullptr);
  XmlNode* second = NextSibling(first);
  ASSERT_NE(second, nullptr);

  const struct {
    XmlNode* from;
    const char* path;
    std::optional<std::string> text;
  } cases[] = {
      {first, "Name", "Upper"},
      {first, "name", "lower"},
      {first, "NAME", std::nullopt},
      {first, "Nam", std::nullopt},
      {first, "Frequencies/int", " 12 "},
      {first, "Frequencies/int/x", std::nullopt},
      {first, "Frequencies/", std::nullopt},
      {first, "Missing", std::nullopt},
      {first, "c", std::nullopt},
      // The first "Frequencies" holds no "int"; the later one is not searched.
      {second, "Frequencies/int", std::nullopt},
  };
  for (const auto& c : cases) {
    XmlNode* found = NodeAtPath(c.from, c.path);
    if (c.text) {
      ASSERT_NE(found, nullptr) << c.path;
      EXPECT_EQ(found->kind, Kind::ElementNode) << c.path;
      EXPECT_EQ(NodeText(found), *c.text) << c.path;
    } else {
      EXPECT_EQ(found, nullptr) << c.path;
    }
  }
  EXPECT_EQ(NodeAtPath(first, ""), first);
  EXPECT_EQ(NodeText(NextSibling(NodeAtPath(first, "Frequencies/int"))), "7");
}

TEST_F(XmlTest, MissingNodesGiveNoneAndTheEmptyText) {
  EXPECT_EQ(FirstChild(nullptr), nullptr);
  EXPECT_EQ(NextSibling(nullptr), nullptr);
  EXPECT_EQ(NodeText(nullptr), "");
  EXPECT_EQ(NodeAtPath(nullptr, ""), nullptr);
  EXPECT_EQ(NodeAtPath(nullptr, "Name"), nullptr);
  EXPECT_EQ(RootElement(nullptr), nullptr);
}

TEST_F(XmlTest, DocumentNodeHoldsProlog_DoctypeRootAndEpilogInFileOrder) {
  XmlDocument* document = Load("document_shape.xml");
  ASSERT_NE(document, nullptr);
  XmlNode* top = document->documentNode;
  EXPECT_EQ(top->kind, Kind::DocumentNode);
  EXPECT_EQ(top->parent, nullptr);
  EXPECT_EQ(Children(top), (KindsAndTexts{{Kind::CommentNode, "before"},
                                          {Kind::DtdNode, "r"},
                                          {Kind::ElementNode, ""},
                                          {Kind::InstructionNode, "x"}}));
  EXPECT_EQ(RootElement(document), NextSibling(NextSibling(FirstChild(top))));
  // The whitespace outside every other node; the XML declaration adds nothing.
  EXPECT_EQ(NodeText(top), "\n\n\n\n\n");
  EXPECT_EQ(document->errorCode, 0);
  EXPECT_STREQ(document->errorMessage, "");
}

TEST_F(XmlTest, AttributesAreStoredThroughNameConversion) {
  XmlDocument* document = Load("letters.xml");
  ASSERT_NE(document, nullptr);
  const char* const* attributes = ElementAttributes(RootElement(document));
  ASSERT_NE(attributes, nullptr);
  std::vector<std::string> stored;
  for (; *attributes != nullptr; ++attributes) stored.emplace_back(*attributes);
  EXPECT_EQ(stored, (std::vector<std::string>{"euro", "?", "?", "\xF1"}));
  EXPECT_EQ(ElementAttributes(FirstChild(RootElement(document))), nullptr);
}

// ---- Line ends -----------------------------------------------------------------------------

TEST_F(XmlTest, TextsGetTheFileLineEndBack) {
  const struct {
    const char* file;
    std::int32_t lineEnd;
    std::string rootText;
    std::string documentText;
  } cases[] = {
      {"line_ends_crlf.xml", kLineEndCrLf, "\r\n  \r\n", "\r\n"},
      {"line_ends_lf.xml", kLineEndLf, "\n  \n", "\n"},
      {"line_ends_cr.xml", kLineEndCr, "\r  \r", "\r"},
      // The first line end decides for the whole file.
      {"line_ends_crlf_then_lf.xml", kLineEndCrLf, "\r\n\r\n", "\n"},
      {"mixed_content.xml", kLineEndNone, "xz", ""},
  };
  for (const auto& c : cases) {
    XmlDocument* document = Load(c.file);
    ASSERT_NE(document, nullptr) << c.file;
    EXPECT_EQ(document->lineEnd, c.lineEnd) << c.file;
    EXPECT_EQ(NodeText(RootElement(document)), c.rootText) << c.file;
    EXPECT_EQ(NodeText(document->documentNode), c.documentText) << c.file;
  }
  XmlDocument* mixed = Load("line_ends_crlf_then_lf.xml");
  EXPECT_EQ(NodeText(FirstChild(RootElement(mixed))), "1\r\n2");
}

TEST_F(XmlTest, LineEndDetectionOnOnePiece) {
  const struct {
    std::string bytes;
    std::int32_t lineEnd;
  } cases[] = {
      {"ab\r\ncd\n", kLineEndCrLf},
      {"ab\ncd\r\n", kLineEndLf},
      {"ab\rcd\n", kLineEndCr},
      {"abcd", kLineEndNone},
      {"", kLineEndNone},
      {"\nab\r\n", kLineEndCrLf},  // a leading LF is skipped
      {"\n\n", kLineEndNone},      // ... and the last byte is not looked at
      {"abc\n", kLineEndNone},
      {"abc\r", kLineEndNone},
      {"ab\r\n", kLineEndCrLf},  // a CR before the last byte still sees the LF
      // Five zero bytes: 16-bit little-endian units.
      {std::string("a\0\r\0\n\0b\0", 8), kLineEndCr},  // four zeros: by bytes, CR then 0
      {std::string("a\0b\0\r\0\n\0c\0", 10), kLineEndCrLf},
      {std::string("a\0b\0\n\0c\0d\0", 10), kLineEndLf},
      {std::string("\n\0b\0\r\0c\0d\0", 10), kLineEndCr},
      {std::string("a\0b\0c\0d\0\n\0", 10), kLineEndNone},
      {std::string("\0a\0b\0\r\0\n\0c", 10), kLineEndNone},  // big-endian units read as LE
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectLineEnd(c.bytes.data(), c.bytes.size()), c.lineEnd)
        << testing::PrintToString(c.bytes);
  }
}

TEST_F(XmlTest, LineEndAtTheEdgeOfTheFirstPiece) {
  TempFolder folder;
  // `first` starts at `offset`; the first piece ends with byte 16383.
  const struct {
    std::size_t offset;
    const char* first;
    const char* later;
    std::int32_t lineEnd;
  } cases[] = {
      {16382, "\r\n", "\n", kLineEndCrLf},    // wholly in the first piece
      {16383, "\r\n", "\n", kLineEndLf},      // CR unseen, LF skipped: the later one decides
      {16383, "\r\n", "\r\n", kLineEndCrLf},  // ... and the later one is CR LF
      {16383, "\n", "\r\n", kLineEndCrLf},    // LF unseen as the piece's last byte
      {16383, "\r", "\n", kLineEndLf},        // CR unseen as the piece's last byte
  };
  for (const auto& c : cases) {
    const std::string bytes =
        "<r>" + std::string(c.offset - 3, 'x') + c.first + "y" + c.later + "z" + c.later + "</r>";
    XmlDocument* document = LoadFile(folder.Write("edge.xml", bytes), disk).document;
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->errorCode, 0);
    EXPECT_EQ(document->lineEnd, c.lineEnd) << c.offset << testing::PrintToString(c.first);
    FreeDocument(document);
  }
}

// ---- Encodings and conversions ---------------------------------------------------------

TEST_F(XmlTest, TextAndNameConversions) {
  const struct {
    std::string utf8;
    std::int32_t lineEnd;
    std::string text;
    std::string name;
  } cases[] = {
      {"plain", kLineEndNone, "plain", "plain"},
      {"a\nb", kLineEndCrLf, "a\r\nb", "a\nb"},
      {"a\nb", kLineEndCr, "a\rb", "a\nb"},
      {"a\nb", kLineEndLf, "a\nb", "a\nb"},
      {"a\nb", kLineEndNone, "a\nb", "a\nb"},
      {"\xC3\xB1", kLineEndNone, "\xF1", "\xF1"},                  // U+00F1
      {"\xC2\x80\xC3\xBF", kLineEndNone, "\x80\xFF", "\x80\xFF"},  // U+0080, U+00FF
      {"\xC5\x81", kLineEndNone, "\x41", "?"},                     // U+0141
      {"\xC4\x80", kLineEndNone, std::string(1, '\0'), "?"},       // U+0100
      {"\xD0\x96", kLineEndNone, "\x16", "?"},                     // U+0416
      {"\xD7\x90", kLineEndNone, "\xD0", "?"},                     // U+05D0
      {"\xDF\xBF", kLineEndNone, "\xFF", "?"},                     // U+07FF
      {"\xE2\x82\xAC|", kLineEndNone, " |", "?|"},                 // U+20AC
      {"\xF0\x9F\x8E\xB5|", kLineEndNone, " |", "?|"},             // U+1F3B5
      {"\r\n", kLineEndCrLf, "\r\r\n", "\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConvertedText(c.utf8, c.lineEnd), c.text) << testing::PrintToString(c.utf8);
    EXPECT_EQ(ConvertedName(c.utf8), c.name) << testing::PrintToString(c.utf8);
  }
}

TEST(XmlConvert, InlineTextConversionMatchesTheFullOneAtEveryPosition) {
  // The loader's inline path copies plain ASCII four bytes at a time: an LF, a letter of two
  // bytes or one of three at any place of pieces of 1 to 17 bytes, cut short at the end too.
  const std::string_view specials[] = {"\n", "\xC3\xB1", "\xE2\x82\xAC", "\xC3"};
  for (const std::int32_t lineEnd : {kLineEndNone, kLineEndCrLf, kLineEndCr}) {
    for (std::size_t length = 1; length <= 17; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        for (const std::string_view special : specials) {
          std::string utf8(length, 'x');
          utf8.replace(at, 1, special);
          std::string converted(2 * utf8.size() + 1, '#');
          const char* end = ConvertTextInto(utf8.data(), utf8.size(), lineEnd, converted.data());
          converted.resize(static_cast<std::size_t>(end - converted.data()));
          EXPECT_EQ(converted, ConvertedText(utf8, lineEnd))
              << testing::PrintToString(utf8) << " line end " << lineEnd;
        }
      }
    }
  }
}

TEST_F(XmlTest, LettersInTextAndNamesOfUtf8AndLatin1Files) {
  XmlDocument* utf8 = Load("letters.xml");
  ASSERT_NE(utf8, nullptr);
  XmlNode* root = RootElement(utf8);
  EXPECT_EQ(NameOf(root),
            "se\xF1"
            "al");
  // n with tilde, euro, L with stroke, a four-byte character; A with macron gives the
  // zero byte, which ends the text.
  EXPECT_EQ(NodeText(root), "a\xF1o| |A| |");
  XmlNode* instruction = FirstChild(root);
  EXPECT_EQ(NameOf(instruction), "p\xF1");
  EXPECT_EQ(NodeText(instruction), "\xF1 ");

  XmlDocument* latin1 = Load("latin1.xml");
  ASSERT_NE(latin1, nullptr);
  EXPECT_EQ(latin1->errorCode, 0);
  EXPECT_EQ(NameOf(RootElement(latin1)),
            "se\xF1"
            "al");
  EXPECT_EQ(NodeText(RootElement(latin1)), "a\xF1o");
  EXPECT_STREQ(ElementAttributes(RootElement(latin1))[1], "\xF1");
}

TEST_F(XmlTest, Utf16FilesWithByteOrderMark) {
  TempFolder folder;
  const std::u16string content = u"<se\u00F1al>a\u00F1o\r\n\u20AC</se\u00F1al>\r\n";
  const struct {
    bool bigEndian;
    std::int32_t lineEnd;
    std::string text;
  } cases[] = {
      {false, kLineEndCrLf, "a\xF1o\r\n "},
      // Line ends are looked for in little-endian units only.
      {true, kLineEndNone, "a\xF1o\n "},
  };
  for (const auto& c : cases) {
    XmlDocument* document =
        LoadFile(folder.Write("utf16.xml", Utf16(content, c.bigEndian)), disk).document;
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->errorCode, 0) << document->errorMessage;
    EXPECT_EQ(document->lineEnd, c.lineEnd);
    EXPECT_EQ(NameOf(RootElement(document)),
              "se\xF1"
              "al");
    EXPECT_EQ(NodeText(RootElement(document)), c.text);
    FreeDocument(document);
  }
}

TEST_F(XmlTest, EncodingOutsideTheBuiltInOnesIsAnErrorBeforeTheRoot) {
  XmlDocument* document = Load("windows1252.xml");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->errorCode, XML_ERROR_UNKNOWN_ENCODING);
  EXPECT_STREQ(document->errorMessage, "unknown encoding");
  EXPECT_EQ(RootElement(document), nullptr);
  EXPECT_EQ(FirstChild(RootElement(document)), nullptr);
}

// ---- Entities ------------------------------------------------------------------------------

TEST_F(XmlTest, PredefinedEntitiesAndCharacterReferencesArriveAsText) {
  XmlDocument* document = Load("entities.xml");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(NodeText(RootElement(document)), "a & b|\xF1| |<");
}

TEST_F(XmlTest, DeclaredEntityKeepsItsReferenceText) {
  XmlDocument* document = Load("internal_entity.xml");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->errorCode, 0);
  EXPECT_EQ(NodeText(RootElement(document)), "[&e;]");
  XmlNode* dtd = FirstChild(document->documentNode);
  ASSERT_NE(dtd, nullptr);
  EXPECT_EQ(dtd->kind, Kind::DtdNode);
  EXPECT_EQ(NodeText(dtd), "r\n<!ENTITY e \"x\">\n");
  EXPECT_EQ(NextSibling(dtd), RootElement(document));
}

TEST_F(XmlTest, UndeclaredEntityIsAnError) {
  XmlDocument* document = Load("undeclared_entity.xml");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->errorCode, XML_ERROR_UNDEFINED_ENTITY);
  EXPECT_STREQ(document->errorMessage, "undefined entity");
  EXPECT_EQ(document->errorLine, 1);
  EXPECT_EQ(document->errorColumn, 4);
  EXPECT_EQ(NameOf(RootElement(document)), "r");
}

// ---- Failures ------------------------------------------------------------------------------

TEST_F(XmlTest, MalformedFileGivesWhatWasBuiltAndTheError) {
  XmlDocument* document = Load("malformed.xml");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->errorCode, XML_ERROR_TAG_MISMATCH);
  EXPECT_STREQ(document->errorMessage, "mismatched tag");
  EXPECT_EQ(document->errorLine, 1);
  EXPECT_EQ(document->errorColumn, 11);
  XmlNode* a = RootElement(document);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(NameOf(a), "a");
  EXPECT_EQ(NodeText(a), "t");
  // b was left open with its text.
  XmlNode* b = FirstChild(a);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(NameOf(b), "b");
  EXPECT_EQ(NodeText(b), "u");
}

TEST_F(XmlTest, LastPieceIsParsedAsFinal) {
  // Only the final flag tells Expat that no more is coming: a root left open is an error,
  // also when the file ends in its second piece.
  TempFolder folder;
  const struct {
    const char* what;
    std::string bytes;
    std::int32_t line;
    std::int32_t column;
  } cases[] = {
      {"one piece", "<r>", 1, 4},
      {"two pieces", "<r>" + std::string(20000, 'x'), 1, 20004},
  };
  for (const auto& c : cases) {
    XmlDocument* document = LoadFile(folder.Write("cut.xml", c.bytes), disk).document;
    ASSERT_NE(document, nullptr) << c.what;
    EXPECT_EQ(document->errorCode, XML_ERROR_NO_ELEMENTS) << c.what;
    EXPECT_STREQ(document->errorMessage, "no element found") << c.what;
    EXPECT_EQ(document->errorLine, c.line) << c.what;
    EXPECT_EQ(document->errorColumn, c.column) << c.what;
    EXPECT_EQ(NameOf(RootElement(document)), "r") << c.what;
    FreeDocument(document);
  }
}

TEST_F(XmlTest, NoDocumentAndTheFileClosedAgain) {
  const struct {
    const char* what;
    std::string path;
    std::optional<std::int64_t> size;
    LoadStatus status;
  } cases[] = {
      {"empty path", "", std::nullopt, LoadStatus::kMissing},
      {"missing file", Fixture("no_such_file.xml"), std::nullopt, LoadStatus::kMissing},
      {"folder", Fixture(""), std::nullopt, LoadStatus::kFolder},
      {"empty file", Fixture("empty.xml"), std::nullopt, LoadStatus::kEmpty},
      {"size unknown", Fixture("mixed_content.xml"), -1, LoadStatus::kFolder},
      {"size 2 GiB", Fixture("mixed_content.xml"), std::int64_t{1} << 31, LoadStatus::kTooLarge},
      {"size 4 GiB + 17", Fixture("mixed_content.xml"), (std::int64_t{1} << 32) + 17,
       LoadStatus::kTooLarge},
  };
  for (const auto& c : cases) {
    CountingFiles files;
    if (c.size) files.ReportSize(*c.size);
    const LoadResult result = LoadFile(c.path, files);
    EXPECT_EQ(result.document, nullptr) << c.what;
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_FALSE(result.rooted) << c.what;
    EXPECT_EQ(files.closes(), files.opens()) << c.what;
    EXPECT_TRUE(files.reads().empty()) << c.what;
  }
}

TEST_F(XmlTest, FileIsReadInPiecesOfAtMost16384Bytes) {
  TempFolder folder;
  const std::string path = folder.Write("pieces.xml", "<r>" + std::string(39993, 'x') + "</r>");
  CountingFiles files;
  XmlDocument* document = LoadFile(path, files).document;
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->errorCode, 0);
  EXPECT_EQ(files.reads(), (std::vector<std::int32_t>{16384, 16384, 7232}));
  EXPECT_EQ(files.closes(), 1);
  EXPECT_EQ(NodeText(RootElement(document)).size(), 39993u);

  // Short reads are counted and the loop goes on to the size.
  CountingFiles shortReads;
  shortReads.LimitReads(5000);
  XmlDocument* again = LoadFile(path, shortReads).document;
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->errorCode, 0);
  EXPECT_EQ(shortReads.reads().size(), 8u);
  EXPECT_EQ(NodeText(RootElement(again)), NodeText(RootElement(document)));
}

TEST_F(XmlTest, ReadThatDeliversNothingBeforeTheSizeEndsTheLoadAsFailed) {
  const struct {
    const char* what;
    std::int32_t firstRead;  // bytes the first read delivers; -1: it fails
    bool thenFails;          // the second read fails instead of delivering nothing
    bool root;
  } cases[] = {
      {"file shrank", 12, false, true},
      {"read failed", 12, true, true},
      {"nothing at all", -1, true, false},
  };
  for (const auto& c : cases) {
    CountingFiles files;
    if (c.firstRead < 0) {
      files.FailRead(1);
    } else {
      files.ShortenRead(1, c.firstRead);
      if (c.thenFails) {
        files.FailRead(2);
      } else {
        files.ShortenRead(2, 0);
      }
    }
    // "<a>x<b>y</b>z</a>": the first 12 bytes end after "</b>".
    XmlDocument* document = LoadFile(Fixture("mixed_content.xml"), files).document;
    ASSERT_NE(document, nullptr) << c.what;
    EXPECT_EQ(document->errorCode, kErrorFileRead) << c.what;
    EXPECT_STREQ(document->errorMessage, kErrorFileReadMessage) << c.what;
    EXPECT_EQ(document->errorLine, 1) << c.what;
    EXPECT_EQ(files.closes(), 1) << c.what;
    EXPECT_EQ(RootElement(document) != nullptr, c.root) << c.what;
    if (c.root) {
      EXPECT_EQ(NodeText(FirstChild(RootElement(document))), "y") << c.what;
    }
  }
}

TEST_F(XmlTest, NoNodeRecordIsRecordedAsOutOfMemory) {
  // The pool hands out the document node, then "a", then nothing.
  detail::SetNodePoolLimit(2);
  XmlDocument* document = Load("mixed_content.xml");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->errorCode, kErrorNoMemory);
  EXPECT_STREQ(document->errorMessage, "out of memory");
  EXPECT_EQ(document->errorLine, 1);
  XmlNode* a = RootElement(document);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(FirstChild(a), nullptr);
  // Later events built nothing, not even the text after the failed child.
  EXPECT_EQ(NodeText(a), "x");
  FreeDocument(document);

  detail::SetNodePoolLimit(0);
  EXPECT_EQ(Load("mixed_content.xml"), nullptr);
}

// ---- Freeing -----------------------------------------------------------------------------

TEST_F(XmlTest, FreedDocumentIsNoLongerAlive) {
  XmlDocument* document = Load("mixed_content.xml");
  XmlDocument* other = Load("paths.xml");
  ASSERT_NE(document, nullptr);
  ASSERT_NE(other, nullptr);
  FreeDocument(document);
  EXPECT_EQ(RootElement(document), nullptr);
  FreeDocument(document);  // not alive: nothing happens
  FreeDocument(nullptr);
  EXPECT_EQ(NameOf(RootElement(other)), "effects");
}

TEST_F(XmlTest, AFreedDocumentsPointerNeverReachesALaterDocument) {
  // Documents of the same file ask the allocator for the same sizes, so a released record
  // would come straight back for the next load.
  std::vector<XmlDocument*> freed;
  for (int round = 0; round < 8; ++round) {
    XmlDocument* document = Load("paths.xml");
    ASSERT_NE(document, nullptr);
    for (XmlDocument* stale : freed) {
      ASSERT_NE(stale, document) << "round " << round;
      EXPECT_EQ(RootElement(stale), nullptr);
      EXPECT_EQ(stale->documentNode, nullptr);
      EXPECT_EQ(stale->errorCode, 0);
      FreeDocument(stale);
    }
    // The stale pointers neither read nor freed the live document.
    EXPECT_EQ(NameOf(RootElement(document)), "effects");
    EXPECT_EQ(NameOf(NodeAtPath(RootElement(document), "effect/Name")), "Name");
    FreeDocument(document);
    freed.push_back(document);
  }
}

TEST_F(XmlTest, FreeAllDocumentsReleasesDocumentsAndPoolAndLoadingGoesOn) {
  TempFolder folder;
  // Many attributes outgrow the first arena block; a long text comes from the heap.
  std::string many = "<r>";
  for (int i = 0; i < 40000; ++i) many += "<a x=\"" + std::to_string(i) + "\" y=\"\"/>";
  many += "<long>" + std::string(5000, 'l') + "</long></r>";
  const std::string manyPath = folder.Write("many.xml", many);

  for (int round = 0; round < 2; ++round) {
    std::vector<XmlDocument*> documents = {Load("malformed.xml"), Load("letters.xml"),
                                           LoadFile(manyPath, disk).document};
    for (XmlDocument* document : documents) ASSERT_NE(document, nullptr);
    XmlNode* r = RootElement(documents[2]);
    int index = 0;
    XmlNode* node = FirstChild(r);
    for (; node != nullptr && NameOf(node) == "a"; node = NextSibling(node), ++index) {
      ASSERT_STREQ(ElementAttributes(node)[1], std::to_string(index).c_str());
      ASSERT_STREQ(ElementAttributes(node)[3], "");
    }
    EXPECT_EQ(index, 40000);
    EXPECT_EQ(NodeText(node), std::string(5000, 'l'));
    EXPECT_GT(detail::NodePoolBlocks(), 0u);

    FreeAllDocuments();
    for (XmlDocument* document : documents) EXPECT_EQ(RootElement(document), nullptr);
    EXPECT_EQ(detail::NodePoolBlocks(), 0u);
  }
}

// ---- Size ------------------------------------------------------------------------------------

TEST_F(XmlTest, MillionDeepNestingLoadsWalksAndFrees) {
  TempFolder folder;
  constexpr int kDepth = 1000000;
  const std::string bytes = Repeat("<a>", kDepth) + "t" + Repeat("</a>", kDepth);
  XmlDocument* document = LoadFile(folder.Write("deep.xml", bytes), disk).document;
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->errorCode, 0) << document->errorMessage;

  int depth = 1;
  XmlNode* node = RootElement(document);
  while (FirstChild(node) != nullptr) {
    node = FirstChild(node);
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(NodeText(node), "t");
  int height = 1;
  for (XmlNode* up = node; up != RootElement(document); up = up->parent) ++height;
  EXPECT_EQ(height, kDepth);
  FreeDocument(document);
  EXPECT_EQ(RootElement(document), nullptr);
}

TEST_F(XmlTest, TenMillionSiblingsLoadWalkAndFree) {
  TempFolder folder;
  constexpr int kCount = 10000000;
  const std::string path = folder.Write("wide.xml", "<r>" + Repeat("<a/>", kCount) + "</r>");
  XmlDocument* document = LoadFile(path, disk).document;
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->errorCode, 0) << document->errorMessage;

  int count = 0;
  XmlNode* last = nullptr;
  for (XmlNode* node = FirstChild(RootElement(document)); node != nullptr;
       node = NextSibling(node)) {
    last = node;
    ++count;
  }
  EXPECT_EQ(count, kCount);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->previousSibling->nextSibling, last);
  FreeDocument(document);
  EXPECT_EQ(RootElement(document), nullptr);
}

// The subtree under and including `node` as text: kind, name, attributes and text of every
// node, children in brackets.
std::string Dump(const XmlNode* node) {
  std::string text = std::to_string(static_cast<int>(node->kind)) + "<" + NameOf(node);
  if (const char* const* attributes = ElementAttributes(node)) {
    for (; *attributes != nullptr; ++attributes) text += std::string(" ") + *attributes;
  }
  text += "|" + std::string(node->text != nullptr ? node->text : "", node->textLength) + "[";
  for (XmlNode* child = FirstChild(node); child != nullptr; child = NextSibling(child))
    text += Dump(child);
  return text + "]>";
}

// What a load says of how it ended.
std::string Outcome(const LoadResult& result) {
  return std::to_string(static_cast<int>(result.status)) + " " + std::to_string(result.rooted) +
         " " + std::to_string(result.errorCode) + " " + std::to_string(result.errorLine) + ":" +
         std::to_string(result.errorColumn) + " " + result.errorMessage;
}

// Streaming hands over each child element of the root exactly as the whole tree holds it,
// the one open when parsing stops included, and ends the same way.
TEST_F(XmlTest, StreamingGivesTheRootsChildElementsAsTheWholeTreeHasThem) {
  const std::string big = "<big>" + Repeat("\n  <int>7</int><!-- c -->", 20000) + "<t>" +
                          std::string(100000, 'x') + "</t></big>";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"between children",
       "<?xml version=\"1.0\"?>\n<!-- before --><r>text<a>1</a><!-- c -->"
       "<?pi data?><![CDATA[cd]]>more<b x=\"1\" y=\"&#xE9;\">2</b></r>\n"},
      {"document type", "<!DOCTYPE r [<!ENTITY e \"v\">]><r><a>&e;&amp;</a></r>"},
      {"nested and mixed",
       "<r>\r\n <e><Name>N\xC3\xA9</Name><F>\r\n  <int>1</int>x<!--k--><?p q?>"
       "<![CDATA[z]]><int>2<i/>3</int></F></e>\r\n <e/></r>"},
      {"large child then a small one", "<r>" + big + "<small>s</small>" + big + "</r>"},
      {"cut inside the second child", "<r><a>1</a><b><c>2</c><d>3"},
      {"cut inside a text", "<r><a>1</a><b>23"},
      {"mismatched tag", "<r><a><b>1</a></r>"},
      {"junk after the root", "<r><a/></r><x/>"},
      {"root alone", "<r/>"},
      {"root with text only", "<r>  text </r>"},
      {"no root", "<!-- only -->"},
      {"not XML", "plain"},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    const std::string path = folder.Write("stream.xml", c.bytes);
    const LoadResult whole = LoadFile(path, disk);
    std::vector<std::string> expected;
    for (XmlNode* node = FirstChild(RootElement(whole.document)); node != nullptr;
         node = NextSibling(node)) {
      if (node->kind == XmlNodeKind::ElementNode) expected.push_back(Dump(node));
    }
    std::vector<std::string> fromFile;
    const LoadResult streamed =
        StreamFile(path, disk, [&](XmlNode* node) { fromFile.push_back(Dump(node)); });
    std::vector<std::string> fromBytes;
    const LoadResult inMemory =
        StreamBytes(c.bytes, [&](XmlNode* node) { fromBytes.push_back(Dump(node)); });
    EXPECT_EQ(fromFile, expected) << c.what;
    EXPECT_EQ(fromBytes, expected) << c.what;
    EXPECT_EQ(Outcome(streamed), Outcome(whole)) << c.what;
    EXPECT_EQ(Outcome(inMemory), Outcome(whole)) << c.what;
    EXPECT_EQ(streamed.document, nullptr) << c.what;
    EXPECT_EQ(Outcome(LoadBytes(c.bytes)), Outcome(whole)) << c.what;
    FreeAllDocuments();
    EXPECT_EQ(detail::LiveBlocks(), 0) << c.what;
  }
}

// Reading texts without nodes gives what the whole tree holds at the query's paths: the
// first element of each name at each step, the run from its first element on through
// every kind of node, texts cut at their first zero byte, the child open when parsing
// stops as far as it was read; and it ends the same way.
TEST_F(XmlTest, TextsWithoutNodesAreTheTreesTexts) {
  const TextQuery query{{"Name", "Volumes", "F/int", "N\xE9"}, "F/int"};
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a run through every kind of node",
       "<r>\r\n<e><Name>a\r\nb</Name><F><!--before--><x>0</x>\r\n <int>1</int><!--2-->"
       "<?p 3?><![CDATA[4]]><y>5<z>9</z>6</y>\r\n</F><int>7</int></e></r>"},
      {"the first of each name only",
       "<r><e><F><g/></F><F><int>1</int></F><Name>one</Name><Name>two</Name>"
       "<x><Name>deep</Name></x></e></r>"},
      {"texts around children, entities and a zero byte",
       "<!DOCTYPE r [<!ENTITY v \"w\">]><r><e><Name>a<b>x</b>&v;&amp;c</Name>"
       "<Volumes>V\xC4\x80gone</Volumes><N\xC3\xA9>accent</N\xC3\xA9></e><e/></r>"},
      {"zero bytes in the run's texts, between line ends that grow",
       "<r>\r\n<e><F><int>1\xC4\x80"
       "2</int><int>3\r\n</int><int>\r\n\xC8\x80x</int>"
       "<int>4</int></F></e></r>"},
      {"cut inside the run", "<r><e><Name>n</Name><F><int>1</int><int>2"},
      {"cut inside the name", "<r><e><F><int>1</int></F><Name>na"},
      {"cut inside a CDATA section of the run", "<r><e><F><int>1</int><![CDATA[x"},
      {"mismatched tag", "<r><e><Name>n</e></r>"},
      {"comments and text between the children", "<r>t<!--c--><e/>u<?p?><e><Name/></e></r>"},
      {"no root", "<!-- only -->"},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    const std::string path = folder.Write("texts.xml", c.bytes);
    const LoadResult whole = LoadFile(path, disk);
    std::vector<std::string> expected;
    for (XmlNode* node = FirstChild(RootElement(whole.document)); node != nullptr;
         node = NextSibling(node)) {
      if (node->kind != XmlNodeKind::ElementNode) continue;
      std::string line;
      for (const std::string& text : query.texts)
        line += std::string(NodeTextView(NodeAtPath(node, text))) + "|";
      line += "run";
      for (XmlNode* run = NodeAtPath(node, query.run); run != nullptr; run = NextSibling(run))
        line += "|" + std::string(NodeTextView(run));
      expected.push_back(line);
    }
    for (const bool fromFile : {true, false}) {
      std::vector<std::string> got;
      const TextsVisitor visit = [&](const ChildTexts& texts) {
        std::string line;
        for (const std::string_view text : texts.texts) line += std::string(text) + "|";
        line += "run";
        for (const std::string_view text : texts.run) line += "|" + std::string(text);
        got.push_back(line);
      };
      const LoadResult read = fromFile ? StreamTextsFile(path, disk, query, visit)
                                       : StreamTextsBytes(c.bytes, query, visit);
      EXPECT_EQ(got, expected) << c.what << (fromFile ? " (file)" : " (bytes)");
      EXPECT_EQ(Outcome(read), Outcome(whole)) << c.what;
      EXPECT_EQ(read.document, nullptr) << c.what;
    }
    FreeAllDocuments();
    EXPECT_EQ(detail::LiveBlocks(), 0) << c.what;
  }
}

// What the visitor throws ends the load and reaches the caller with nothing left held;
// loading goes on afterwards.
TEST_F(XmlTest, AnExceptionFromTheVisitorEndsTheStreamedLoad) {
  const std::string bytes = "<r><a/><b/><c/></r>";
  int seen = 0;
  EXPECT_THROW(StreamBytes(bytes,
                           [&](XmlNode*) {
                             if (++seen == 2) throw std::bad_alloc();
                           }),
               std::bad_alloc);
  EXPECT_EQ(seen, 2);
  FreeAllDocuments();
  EXPECT_EQ(detail::LiveBlocks(), 0);
  EXPECT_EQ(StreamBytes(bytes, [&](XmlNode*) { ++seen; }).status, LoadStatus::kLoaded);
  EXPECT_EQ(seen, 5);
}

// Without memory at any one allocation a streamed load still ends cleanly: out of memory,
// with the children before and the one being built handed over, or (where the loader does
// without the memory) loaded; nothing is left held.
TEST_F(XmlTest, StreamingWithoutMemoryEndsAsOutOfMemory) {
  const std::string bytes =
      "<r>" + Repeat("<e><int>1</int><t>" + std::string(2000, 'y') + "</t></e>", 40) + "</r>";
  detail::FailAllocation(0, false);
  ASSERT_EQ(StreamBytes(bytes, [](XmlNode*) {}).status, LoadStatus::kLoaded);
  FreeAllDocuments();
  const std::int64_t allocations = detail::AllocationCount();
  for (std::int64_t n = 1; n <= allocations; ++n) {
    detail::FailAllocation(n, false);
    int seen = 0;
    const LoadResult result = StreamBytes(bytes, [&](XmlNode*) { ++seen; });
    detail::FailAllocation(0, false);
    if (result.status == LoadStatus::kLoaded) {
      EXPECT_EQ(seen, 40) << n;
    } else {
      EXPECT_EQ(result.status, LoadStatus::kNoMemory) << n;
      EXPECT_LE(seen, 40) << n;
    }
    FreeAllDocuments();
    EXPECT_EQ(detail::LiveBlocks(), 0) << n;
  }
}

// The texts read without nodes take the loader's memory only for the parse itself: without
// it at any one allocation the load ends as out of memory, or loads, with nothing held.
TEST_F(XmlTest, TextsWithoutMemoryEndAsOutOfMemory) {
  const std::string bytes = "<r>" + Repeat("<e><Name>n</Name><F><int>1</int></F></e>", 40) + "</r>";
  const TextQuery query{{"Name"}, "F/int"};
  detail::FailAllocation(0, false);
  int seen = 0;
  ASSERT_EQ(StreamTextsBytes(bytes, query, [&](const ChildTexts&) { ++seen; }).status,
            LoadStatus::kLoaded);
  EXPECT_EQ(seen, 40);
  FreeAllDocuments();
  const std::int64_t allocations = detail::AllocationCount();
  for (std::int64_t n = 1; n <= allocations; ++n) {
    detail::FailAllocation(n, false);
    const LoadResult result = StreamTextsBytes(bytes, query, [](const ChildTexts&) {});
    detail::FailAllocation(0, false);
    EXPECT_TRUE(result.status == LoadStatus::kLoaded || result.status == LoadStatus::kNoMemory)
        << n;
    FreeAllDocuments();
    EXPECT_EQ(detail::LiveBlocks(), 0) << n;
  }
}

}  // namespace
}  // namespace fx::xml
