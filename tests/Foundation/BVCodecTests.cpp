// The value codecs: round trips, files written by other tools, and hostile input; the ASCII text
// helpers the parsers share.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>

#include "Foundation/Core/BVASCIICase.h"
#include "Foundation/Core/BVBase64.h"
#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVJSONCodec.h"
#include "Foundation/Core/BVPlistCodec.h"
#include "tests/fixtures/BVTemporaryFolder.h"

namespace {

// Builds a dictionary holding one value of each kind the codecs must carry: a boolean, a negative
// integer, an integer beyond 32 bits, a real, non-ASCII text, data with a zero byte, and empty and
// nested containers. Each call returns a fresh equal value, so tests compare decoded output
// against a second call.
BVValue sample() {
    return BVValue(BVDictionary{
        {"bool", BVValue(true)},
        {"negative", BVValue(int64_t(-42))},
        {"big", BVValue(int64_t(1) << 40)},
        {"real", BVValue(2.5)},
        {"text", BVValue("héllo")},
        {"data", BVValue(BVData{std::string("\0\1\2", 3)})},
        {"list", BVValue(BVArray{BVValue(1), BVValue("two"), BVValue(BVArray{})})},
        {"nested", BVValue(BVDictionary{{"empty", BVValue(BVDictionary{})}})},
    });
}

// Returns `levels` copies of `open` followed by as many of `close`; for example, nested("[", "]",
// 2) gives "[[]]". The tests use it to reach a chosen nesting depth without recursion.
std::string nested(const std::string& open, const std::string& close, int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
}

// A binary property list of the objects given (object 0 is the top), with one-byte offsets and
// references.
std::string binaryPlist(const std::vector<std::string>& objects) {
    // Each object is appended after the 8-byte header, so object 0 always starts at offset 8.
    // Every offset and the table position must stay below 256 because each is written as a single
    // byte.
    std::string bytes = "bplist00";
    std::string table;
    for (const auto& object : objects) {
        // Records this object's start before appending it; for example, with {"\xA1\x05"} the
        // table becomes the single byte 8.
        table += char(bytes.size());
        bytes += object;
    }
    // Only the offset size, reference size, object count and table position are set; the
    // top-object index stays zero, so object 0 is the root.
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = char(objects.size());
    // Holds where the offset table begins, which is the end of the objects; in the {"\xA1\x05"}
    // example, 8 + 2 = 10.
    trailer[31] = char(bytes.size());
    return bytes + table + trailer;
}

}  // namespace

TEST(BVPlistCodec, RoundTripsEveryTypeInBothFormats) {
    for (auto format : {BVPlistCodec::Format::Binary, BVPlistCodec::Format::XML}) {
        BVError error;
        // Both formats must read back exactly what was written, so equality is checked against a
        // freshly built sample.
        auto back = BVPlistCodec::decode(BVPlistCodec::encode(sample(), format), &error);
        ASSERT_TRUE(back) << error.localizedDescription();
        EXPECT_EQ(*back, sample());
        EXPECT_EQ((*back)["negative"].int64Value(), -42);  // stored unsigned, read back signed
    }
}

TEST(BVPlistCodec, DatesKeepWholeSecondsInBothFormats) {
    // A whole-second date is used because only whole seconds survive the XML format (see the edges
    // test below).
    BVValue date(BVDate{1700000000.0});
    for (auto format : {BVPlistCodec::Format::Binary, BVPlistCodec::Format::XML}) {
        auto back = BVPlistCodec::decode(BVPlistCodec::encode(BVValue(BVArray{date}), format));
        ASSERT_TRUE(back);
        EXPECT_DOUBLE_EQ(back->arrayValue().at(0).dateValue()->secondsSince1970, 1700000000.0);
    }
}

TEST(BVPlistCodec, ReadsFilesWrittenByPythonPlistlib) {
    BVTemporaryFolder tmp;
    // Python's plistlib writes both files, so the decoder is checked against bytes this codec did
    // not produce.
    std::string script = tmp / "write.py";
    tmp.fileWithText("write.py",
                     "import plistlib, sys, datetime\n"
                     "v = {'name': 'Caches', 'count': 3, 'ok': True, 'when': datetime.datetime(2020, 1, 2, 3, 4, 5),\n"
                     "     'items': ['a', {'b': 1.5}], 'raw': b'xyz'}\n"
                     "for fmt, path in ((plistlib.FMT_BINARY, sys.argv[1]), (plistlib.FMT_XML, sys.argv[2])):\n"
                     "    open(path, 'wb').write(plistlib.dumps(v, fmt=fmt))\n");
    std::string bin = tmp / "v.bin.plist", xml = tmp / "v.xml.plist";
    // A nonzero status (no python3, or a script error) stops the test before any decoding.
    ASSERT_EQ(std::system(("python3 " + script + " " + bin + " " + xml).c_str()), 0);
    for (const auto& path : {bin, xml}) {
        BVError error;
        auto v = BVPlistCodec::decodeFile(path, &error);
        ASSERT_TRUE(v) << error.localizedDescription();
        EXPECT_EQ((*v)["name"].stringValue(), "Caches");
        EXPECT_EQ((*v)["count"].int64Value(), 3);
        EXPECT_TRUE((*v)["ok"].boolValue());
        // The expected value is the naive datetime from the script taken as UTC, in seconds since
        // 1970.
        EXPECT_DOUBLE_EQ((*v)["when"].dateValue()->secondsSince1970, 1577934245.0);
        EXPECT_DOUBLE_EQ((*v)["items"].arrayValue().at(1)["b"].doubleValue(), 1.5);
        EXPECT_EQ((*v)["raw"].dataValue()->bytes, "xyz");
    }
}

TEST(BVPlistCodec, RefusesHostileInputWithAnErrorInsteadOfCrashing) {
    // A binary list whose only array contains itself.
    std::string cyclic = std::string("bplist00") + "\xA1\x00";  // object 0: array of 1 ref -> 0
    // The header and the two object bytes take 10 bytes, so the offset table starts at 10 and
    // object 0 sits at 8.
    size_t offsetTable = cyclic.size();
    cyclic += char(8);  // offset of object 0
    std::string trailer(32, '\0');
    trailer[6] = 1;   // offset size
    trailer[7] = 1;   // ref size
    trailer[15] = 1;  // one object
    trailer[31] = char(offsetTable);
    cyclic += trailer;

    // Shared references that expand to 2^40 nodes: each array holds the next one twice.
    std::string bomb = "bplist00";
    std::vector<size_t> offsets;
    // With 40 levels, the 39 arrays of 3 bytes and the final 1-byte value end at 8 + 117 + 1 =
    // 126. This keeps every offset within one byte while each array doubles the expanded size.
    const int levels = 40;
    for (int i = 0; i < levels; ++i) {
        offsets.push_back(bomb.size());
        // Each level references the next one twice, so a decoder that copies shared objects
        // instead of bounding the work runs out of time or memory.
        if (i + 1 < levels) bomb += std::string("\xA2") + char(i + 1) + char(i + 1);
        else bomb += "\x08";  // false
    }
    size_t bombTable = bomb.size();
    for (size_t o : offsets) bomb += char(o);
    std::string bombTrailer(32, '\0');
    bombTrailer[6] = 1;
    bombTrailer[7] = 1;
    bombTrailer[15] = char(levels);
    bombTrailer[31] = char(bombTable);
    bomb += bombTrailer;

    // Every case must fail with a non-empty message in the plist error domain rather than abort,
    // loop or exhaust the stack.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"cyclic binary", cyclic},
        {"expanding binary", bomb},
        {"deep XML", "<plist><array>" + nested("<array>", "</array>", 5000) + "</array></plist>"},
        {"truncated binary", BVPlistCodec::encode(sample()).substr(0, 20)},
        // libplist aborts on a dictionary key holding U+0000 (seen with UTF-16 keys).
        {"UTF-16 key with U+0000", binaryPlist({"\xD1\x01\x02", std::string("\x63\x00\xE9\x00\x00\x00\x62", 7), "\x10\x01"})},
        {"nested UTF-16 key with U+0000",
         binaryPlist({"\xA1\x01", "\xD1\x02\x03", std::string("\x62\x00\xE9\x00\x00", 5), "\x10\x01"})},
        {"ASCII key with U+0000", binaryPlist({"\xD1\x01\x02", std::string("\x53\x61\x00\x62", 4), "\x10\x01"})},
        {"garbage", "not a property list at all"},
        {"empty", ""},
    };
    // Structured bindings give each case a name, so a failure shows which input was accepted.
    for (const auto& [name, bytes] : cases) {
        BVError error;
        EXPECT_FALSE(BVPlistCodec::decode(bytes, &error)) << name;
        EXPECT_FALSE(error.localizedDescription().empty()) << name;
        EXPECT_EQ(error.domain(), BVPlistCodecErrorDomain) << name;
    }
    // Nesting within the cap still decodes, and so do keys that are not plain ASCII.
    EXPECT_TRUE(BVPlistCodec::decode("<plist>" + nested("<array>", "</array>", 100) + "</plist>"));
    // The key holds a non-ASCII character but no U+0000, so it must decode. It is expected back as
    // UTF-8 ("\xC3\xA9" followed by "b").
    auto accented = BVPlistCodec::decode(binaryPlist({"\xD1\x01\x02", std::string("\x62\x00\xE9\x00\x62", 5), "\x10\x01"}));
    ASSERT_TRUE(accented);
    EXPECT_EQ((*accented)["\xC3\xA9" "b"].int64Value(), 1);
}

// Each of the four files is decoded in turn: plistlib's binary and XML output, and plistutil's
// conversion of each into the other format.
TEST(BVPlistCodec, ReadsEveryKindAndSharedObjectsFromOtherEncoders) {
    // plistlib stores a repeated value once and refers to it again ([7,7,7,7,7] is two objects
    // and five references); plistutil converts the same lists back and forth.
    BVTemporaryFolder tmp;
    tmp.fileWithText("write.py",
                     "import plistlib, sys, datetime\n"
                     "v = {'shared': [7, 7, 7, 7, 7], 'names': ['same', 'same', 'caf\\u00e9', 'caf\\u00e9'],\n"
                     "     'ints': [-1, 0, 255, 65536, 2**40, 2**63 - 1, -2**63], 'reals': [0.1, -2.5e300],\n"
                     "     'flags': [True, False], 'raw': b'\\x00\\x01', 'empty': [{}, [], '', b''],\n"
                     "     'dates': [datetime.datetime(1940, 5, 6, 7, 8, 9), datetime.datetime(2060, 1, 2, 3, 4, 5),\n"
                     "               datetime.datetime(1990, 1, 1, 0, 0, 0, 500000)],\n"
                     "     'uid': plistlib.UID(12), 'nested': {'a': {'b': {'c': ['deep']}}}}\n"
                     "open(sys.argv[1], 'wb').write(plistlib.dumps(v, fmt=plistlib.FMT_BINARY))\n"
                     "del v['uid']\n"
                     "open(sys.argv[2], 'wb').write(plistlib.dumps(v, fmt=plistlib.FMT_XML))\n");
    std::string bin = tmp / "py.bin.plist", xml = tmp / "py.xml.plist";
    // The UID entry is written only to the binary file, because the script deletes it before
    // writing the XML.
    ASSERT_EQ(std::system(("python3 " + tmp / "write.py" + " " + bin + " " + xml).c_str()), 0);
    // plistutil converts the XML to binary and the binary to XML, giving two more encoders'
    // output; either command failing stops the test.
    ASSERT_EQ(std::system(("plistutil -i " + xml + " -o " + tmp / "util.bin.plist" + " -f bin >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("plistutil -i " + bin + " -o " + tmp / "util.xml.plist" + " -f xml >/dev/null").c_str()), 0);
    for (const std::string name : {"py.bin.plist", "py.xml.plist", "util.bin.plist", "util.xml.plist"}) {
        BVError error;
        auto v = BVPlistCodec::decodeFile(tmp / name, &error);
        ASSERT_TRUE(v) << name << ": " << error.localizedDescription();
        // The five references to one shared object must decode as five equal values, not as one or
        // as an error.
        EXPECT_EQ((*v)["shared"], BVValue(BVArray(5, BVValue(7)))) << name;
        EXPECT_EQ((*v)["names"].arrayValue().at(3).stringValue(), "caf\xC3\xA9") << name;
        EXPECT_EQ((*v)["ints"].arrayValue().at(0).int64Value(), -1) << name;
        // The integer ends from the script, 2**63 - 1 and -2**63, must come back exactly as
        // INT64_MAX and INT64_MIN.
        EXPECT_EQ((*v)["ints"].arrayValue().at(5).int64Value(), INT64_MAX) << name;
        EXPECT_EQ((*v)["ints"].arrayValue().at(6).int64Value(), INT64_MIN) << name;
        EXPECT_DOUBLE_EQ((*v)["reals"].arrayValue().at(1).doubleValue(), -2.5e300) << name;
        EXPECT_EQ((*v)["raw"].dataValue()->bytes, std::string("\0\1", 2)) << name;
        EXPECT_EQ((*v)["empty"].arrayValue().size(), 4u) << name;
        EXPECT_DOUBLE_EQ((*v)["dates"].arrayValue().at(0).dateValue()->secondsSince1970, -935859111.0) << name;
        EXPECT_DOUBLE_EQ((*v)["dates"].arrayValue().at(1).dateValue()->secondsSince1970, 2840238245.0) << name;
        EXPECT_EQ((*v)["nested"]["a"]["b"]["c"].arrayValue().at(0).stringValue(), "deep") << name;
        // Fractions of a second survive in binary only; before 2001 libplist drops their sign,
        // which the codec restores (plistutil's own conversion to XML does not: left out).
        if (name != "util.xml.plist") {
            // Only plistlib's binary file keeps the half second; the XML files and plistutil's
            // binary conversion give the whole second.
            EXPECT_DOUBLE_EQ((*v)["dates"].arrayValue().at(2).dateValue()->secondsSince1970,
                             name == "py.bin.plist" ? 631152000.5 : 631152000.0)
                << name;
        }
        if (name == "py.bin.plist") {
            // In the py.bin.plist file, the UID decodes as a dictionary with key "CF$UID" holding
            // its number.
            EXPECT_EQ((*v)["uid"]["CF$UID"].int64Value(), 12);
        }
    }
}

TEST(BVPlistCodec, SaysWhetherARefusedListIsBrokenOrBeyondTheCodec) {
    using F = BVPlistCodec::Failure;
    // Each `<array>` is followed by a closer hidden inside a comment, so only a decoder that skips
    // comments while tracking depth sees 100000 open levels.
    std::string deepWithHiddenClosers = "<plist>";
    for (int i = 0; i < 100000; ++i) deepWithHiddenClosers += "<array><!--</array>-->";
    // The string is sized up front and "<array>" (7 bytes) is written over each 7-byte slot after
    // "<plist>". The result is 200000 unclosed opening tags.
    std::string unclosed = "<plist>" + std::string(200000 * 7, ' ');
    for (int i = 0; i < 200000; ++i) unclosed.replace(7 + i * 7, 7, "<array>");
    std::string valid = BVPlistCodec::encode(sample());
    std::string badOffset = valid;
    // The last trailer byte is the low byte of the offset table position, so 0xFF points the table
    // past the data.
    badOffset[badOffset.size() - 1] = char(0xFF);  // offset table beyond the trailer
    // Each case names the failure it must report: Malformed for damaged bytes, Unsupported for
    // well-formed input the codec declines.
    const std::vector<std::tuple<const char*, std::string, F>> cases = {
        {"nothing written", std::string(16, '\0'), F::Malformed},
        {"binary cut short", valid.substr(0, valid.size() - 5), F::Malformed},
        {"binary offset table out of place", badOffset, F::Malformed},
        {"binary reference to a missing object", binaryPlist({"\xA1\x05"}), F::Malformed},
        {"binary cycle", binaryPlist({"\xA1\x00"}), F::Malformed},
        {"binary unknown marker", binaryPlist({"\x70"}), F::Malformed},
        {"XML cut short", "<?xml version=\"1.0\"?><plist><dict><key>x</key><str", F::Malformed},
        {"XML unclosed 200,000 deep", unclosed, F::Unsupported},
        {"XML deep behind comments", deepWithHiddenClosers + "</plist>", F::Unsupported},
        {"key holding U+0000", binaryPlist({"\xD1\x01\x02", std::string("\x53\x61\x00\x62", 4), "\x10\x01"}), F::Unsupported},
        {"binary set", binaryPlist({"\xC1\x01", "\x10\x01"}), F::Unsupported},
        {"newer binary version", "bplist15" + valid.substr(8), F::Unsupported},
        {"XML that is no property list", "<html><body/></html>", F::Unsupported},
        {"text format", "{ a = b; }", F::Unsupported},
    };
    for (const auto& [name, bytes, expected] : cases) {
        BVError error;
        // The out-parameter starts at the opposite value, so the check below proves that decode
        // writes it instead of leaving it unchanged.
        F failure = expected == F::Malformed ? F::Unsupported : F::Malformed;
        EXPECT_FALSE(BVPlistCodec::decode(bytes, &error, &failure)) << name;
        EXPECT_EQ(failure, expected) << name << ": " << error.localizedDescription();
        EXPECT_FALSE(error.localizedDescription().empty()) << name;
        // The error's code says the same as the failure.
        EXPECT_EQ(error.domain(), BVPlistCodecErrorDomain) << name;
        // The error code must agree with the reported failure kind for every case.
        EXPECT_EQ(error.code(), expected == F::Malformed ? BVPlistCodecErrorMalformed : BVPlistCodecErrorUnsupported) << name;
    }
    // Markup inside CDATA and comments is text, and nesting up to the cap decodes.
    auto text = BVPlistCodec::decode("<plist><array><string><![CDATA[</array><array>]]>x<!--</string>--></string></array></plist>");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->arrayValue().at(0).stringValue(), "</array><array>x");
    // Exactly kMaximumDepth nested arrays are allowed.
    std::string capped = "<plist>" + nested("<array>", "</array>", int(BVPlistCodec::kMaximumDepth)) + "</plist>";
    EXPECT_TRUE(BVPlistCodec::decode(capped));
    // Stripping "<plist>" (7 bytes) and "</plist>" (8 bytes) leaves the capped arrays. Wrapping
    // them in one more array puts the depth one past the cap, which must be refused.
    EXPECT_FALSE(BVPlistCodec::decode("<plist><array>" + capped.substr(7, capped.size() - 15) + "</array></plist>"));
}

TEST(BVPlistCodec, RefusesToWriteWhatWouldNotReadBackEqual) {
    // This is the number of seconds from 1970 to 2001. The refused dates lie one second outside a
    // signed 32-bit count of seconds from 2001, and the edges below sit exactly on its ends.
    const double since1970At2001 = 978307200.0;
    auto deep = BVValue(BVArray{});
    // Starting from one empty array and wrapping it kMaximumDepth times gives kMaximumDepth + 1
    // levels, one past the cap.
    for (size_t i = 0; i < BVPlistCodec::kMaximumDepth; ++i) deep = BVValue(BVArray{deep});
    const std::vector<std::pair<const char*, BVValue>> refused = {
        {"string not UTF-8", BVValue(BVArray{BVValue("caf\xE9")})},
        {"key not UTF-8", BVValue(BVDictionary{{"\xFF", BVValue(1)}})},
        {"string holding U+0000", BVValue(BVArray{BVValue(std::string("a\0b", 3))})},
        {"null", BVValue(BVArray{BVValue()})},
        {"integer above 2^63-1", BVValue(BVArray{BVValue(uint64_t(1) << 63)})},
        {"date before 1932", BVValue(BVArray{BVValue(BVDate{since1970At2001 - 2147483649.0})})},
        {"date after 2069", BVValue(BVArray{BVValue(BVDate{since1970At2001 + 2147483648.0})})},
        {"nesting beyond the cap", deep},
    };
    BVTemporaryFolder tmp;
    // The file starts with known text, so a refused encodeToFile can be shown to leave it
    // untouched.
    std::string path = tmp.fileWithText("kept.plist", "what was there");
    for (const auto& [name, value] : refused)
        for (auto format : {BVPlistCodec::Format::Binary, BVPlistCodec::Format::XML}) {
            BVError error;
            // A refused value encodes to an empty string, with a code marking it unwritable.
            EXPECT_EQ(BVPlistCodec::encode(value, format, &error), "") << name;
            EXPECT_FALSE(error.localizedDescription().empty()) << name;
            EXPECT_EQ(error.domain(), BVPlistCodecErrorDomain) << name;
            EXPECT_EQ(error.code(), BVPlistCodecErrorUnwritable) << name;
            EXPECT_FALSE(BVPlistCodec::encodeToFile(value, path, format)) << name;
            std::string kept;
            // The file is read back, up to 1024 bytes, after each refusal to confirm it was not
            // truncated or replaced.
            ASSERT_TRUE(BVFileIO::readFile(path, kept, 1024));
            EXPECT_EQ(kept, "what was there") << name;
        }
    // The edges of what the format holds read back equal, through us and through plistutil.
    BVValue edges(BVDictionary{{"first", BVValue(BVDate{since1970At2001 - 2147483648.0})},
                               {"last", BVValue(BVDate{since1970At2001 + 2147483647.0})},
                               {"micro", BVValue(BVDate{1700000000.25})},
                               {"min", BVValue(INT64_MIN)},
                               {"max", BVValue(uint64_t(INT64_MAX))},
                               {"text", BVValue("\xF0\x9F\x98\x80 <&>")}});
    for (auto format : {BVPlistCodec::Format::Binary, BVPlistCodec::Format::XML}) {
        std::string file = tmp / "edges.plist", other = tmp / "edges.other.plist";
        BVError error;
        ASSERT_TRUE(BVPlistCodec::encodeToFile(edges, file, format, &error)) << error.localizedDescription();
        // plistutil converts our file into the other format. The second file checks that the edge
        // values also survive another encoder's reading and writing.
        ASSERT_EQ(std::system(("plistutil -i " + file + " -o " + other + (format == BVPlistCodec::Format::XML ? " -f bin" : " -f xml") +
                               " >/dev/null").c_str()),
                  0);
        for (const auto& path : {file, other}) {
            auto back = BVPlistCodec::decodeFile(path, &error);
            ASSERT_TRUE(back) << error.localizedDescription();
            BVValue expected = edges;
            // The quarter second of "micro" is lost whenever XML is involved: when XML is written
            // directly, or when plistutil converts binary to XML.
            if (format == BVPlistCodec::Format::XML || path == other) {
                // XML holds whole seconds.
                BVDictionary d = edges.dictionaryValue();
                d["micro"] = BVValue(BVDate{1700000000.0});
                expected = BVValue(d);
            }
            EXPECT_EQ(*back, expected) << path;
        }
    }
}

TEST(BVJSONCodec, RoundTripsAndReportsParseErrors) {
    auto back = BVJSONCodec::decode(BVJSONCodec::encode(BVValue(BVDictionary{{"a", BVValue(BVArray{BVValue(1), BVValue("x")})}})));
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["a"].arrayValue().at(1).stringValue(), "x");

    BVError error;
    // The input is cut off after the key, which is a syntax error reported as Malformed.
    EXPECT_FALSE(BVJSONCodec::decode("{\"a\": ", &error));
    EXPECT_FALSE(error.localizedDescription().empty());
    EXPECT_EQ(error.domain(), BVJSONCodecErrorDomain);
    EXPECT_EQ(error.code(), BVJSONCodecErrorMalformed);
    // 10000 levels is past the JSON depth cap. This is reported as TooLarge, and the message
    // mentions nesting.
    EXPECT_FALSE(BVJSONCodec::decode(nested("[", "]", 10000), &error));
    EXPECT_NE(error.localizedDescription().find("nesting"), std::string::npos);
    EXPECT_EQ(error.code(), BVJSONCodecErrorTooLarge);
    // The third argument enables comments; without it, the same text is Malformed.
    EXPECT_TRUE(BVJSONCodec::decode("// note\n{\"a\": 1}", &error, true));
    EXPECT_FALSE(BVJSONCodec::decode("// note\n{\"a\": 1}", &error, false));
    EXPECT_EQ(error.code(), BVJSONCodecErrorMalformed);
}

TEST(BVJSONCodec, EnforcesDepthWhileParsingWhateverCommentsHold) {
    // A quote inside a comment once hid every bracket after it from a count made before parsing.
    std::string hidden = "/* \" */";
    // The comment holds an unmatched quote followed by 100000 open brackets. Depth has to be
    // counted during parsing, not by scanning the raw text.
    for (int i = 0; i < 100000; ++i) hidden += "[";
    BVError error;
    EXPECT_FALSE(BVJSONCodec::decode(hidden, &error, true));
    EXPECT_NE(error.localizedDescription().find("nesting"), std::string::npos) << error.localizedDescription();
    std::string capped = nested("[", "]", int(BVJSONCodec::kMaximumDepth));
    EXPECT_TRUE(BVJSONCodec::decode("/* \" */" + capped, &error, true));
    EXPECT_FALSE(BVJSONCodec::decode("[" + capped + "]", &error, true));
    // Numbers too large for an integer stay doubles; asking one for an integer gives the fallback.
    auto huge = BVJSONCodec::decode("{\"state\": 1e300, \"nan\": -1e308, \"big\": 18446744073709551615}");
    ASSERT_TRUE(huge);
    // A double outside the integer range returns the given fallback for both the signed and the
    // unsigned reader.
    EXPECT_EQ((*huge)["state"].int64Value(-7), -7);
    EXPECT_EQ((*huge)["state"].uint64Value(7), 7u);
    EXPECT_EQ((*huge)["nan"].int64Value(-7), -7);
    EXPECT_EQ((*huge)["big"].uint64Value(), UINT64_MAX);
    // An in-range double is truncated toward zero, so 2.9 gives 2, while NaN gives the fallback.
    EXPECT_EQ(BVValue(2.9).int64Value(), 2);
    EXPECT_EQ(BVValue(std::nan("")).int64Value(5), 5);
}

TEST(BVJSONCodec, WritesFileNamesThatAreNotUTF8) {
    std::string name = "caf\xE9.log";  // Latin-1 byte, invalid UTF-8
    // The encoder must not fail on invalid UTF-8, and its output must still decode. Only the ASCII
    // part of the name is checked for.
    std::string text = BVJSONCodec::encode(BVValue(BVArray{BVValue(name)}));
    EXPECT_TRUE(BVJSONCodec::decode(text));
    EXPECT_NE(text.find("caf"), std::string::npos);
}

TEST(BVBase64, EncodesAndDecodesWithPadding) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}};
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(BVBase64::encode(plain), encoded);
        EXPECT_EQ(BVBase64::decode(encoded), plain);
    }
    // "!" is outside the Base64 alphabet, so decoding gives no value.
    EXPECT_FALSE(BVBase64::decode("Zm9v!"));
}

namespace {

// The ASCII helpers over a table of texts: only ASCII letters change case, only ASCII spaces
// are trimmed, every byte from 0x80 up (UTF-8, Latin-1, the Turkish dotted and dotless i) stays.
void expectASCIIOnly(const char* where) {
    // Each row gives a text with its expected lowercase, uppercase and trimmed forms.
    struct Case {
        std::string text, lower, upper, trimmed;
    };
    const std::vector<Case> cases = {
        {"", "", "", ""},
        {" \t\n\v\f\r ", " \t\n\v\f\r ", " \t\n\v\f\r ", ""},
        {"  Mixed Case.LOG\t", "  mixed case.log\t", "  MIXED CASE.LOG\t", "Mixed Case.LOG"},
        {"TITLE info", "title info", "TITLE INFO", "TITLE info"},
        {"@AZ[`az{", "@az[`az{", "@AZ[`AZ{", "@AZ[`az{"},  // the neighbours of the letters stay
        {"\xC4\xB0stanbul \xC4\xB1", "\xC4\xB0stanbul \xC4\xB1", "\xC4\xB0STANBUL \xC4\xB1", "\xC4\xB0stanbul \xC4\xB1"},
        {"\xDD\xFD caf\xC9", "\xDD\xFD caf\xC9", "\xDD\xFD CAF\xC9", "\xDD\xFD caf\xC9"},
        {"\xA0 x \x85", "\xA0 x \x85", "\xA0 X \x85", "\xA0 x \x85"},  // no-break space, next line: not spaces
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BVASCIILowercase(c.text), c.lower) << where << ": " << c.text;
        EXPECT_EQ(BVASCIIUppercase(c.text), c.upper) << where << ": " << c.text;
        EXPECT_EQ(BVASCIITrim(c.text), c.trimmed) << where << ": " << c.text;
    }
    // A trim set can be given: here only space and tab are removed, so the carriage return stays.
    EXPECT_EQ(BVASCIITrim(" \t value\r \t", " \t"), "value\r") << where;  // a format's own spaces
    EXPECT_EQ(BVASCIITrim("   ", " "), "") << where;
    // Checks every byte value against the ASCII rule. For example, 'A' (65) maps to 65 + 32 = 97,
    // 'a', and any byte from 0x80 up maps to itself.
    for (int b = 0; b < 256; ++b) {
        char c = char(b);
        bool upper = b >= 'A' && b <= 'Z', lower = b >= 'a' && b <= 'z', digit = b >= '0' && b <= '9';
        EXPECT_EQ(BVASCIIToLower(c), upper ? char(b + 32) : c) << where << ": " << b;
        EXPECT_EQ(BVASCIIToUpper(c), lower ? char(b - 32) : c) << where << ": " << b;
        EXPECT_EQ(BVASCIIIsLower(c), lower) << where << ": " << b;
        EXPECT_EQ(BVASCIIIsLetter(c), upper || lower) << where << ": " << b;
        EXPECT_EQ(BVASCIIIsAlphanumeric(c), upper || lower || digit) << where << ": " << b;
        // Spaces are 32 and the range 9 to 13 (tab, newline, vertical tab, form feed, carriage
        // return).
        EXPECT_EQ(BVASCIIIsSpace(c), b == ' ' || (b >= '\t' && b <= '\r')) << where << ": " << b;
    }
}

// A locale built for the test and in effect until the end of the scope.
class TemporaryLocale {
public:
    TemporaryLocale(const std::string& folder, const std::string& source, const std::string& charmap) {
        std::string name = source + "." + charmap;
        // localedef compiles the locale into the temporary folder. Its output is discarded, and a
        // failure leaves the object inactive.
        std::string command = "localedef -i " + source + " -f " + charmap + " '" + folder + "/" + name + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
        ::setenv("LOCPATH", folder.c_str(), 1);
        // The locale is active only if both the build and setlocale succeed; callers skip the test
        // otherwise.
        active_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    }
    ~TemporaryLocale() {
        // Restores the C locale and clears LOCPATH, so later tests do not run under the Turkish
        // mapping.
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
    }
    bool active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace

TEST(BVASCIIText, CaseAndTrimmingTouchOnlyASCIIInAnyLocale) {
    expectASCIIOnly("C locale");
    BVTemporaryFolder folder;
    TemporaryLocale turkish(folder.path(), "tr_TR", "ISO-8859-9");
    if (!turkish.active()) GTEST_SKIP() << "localedef could not build tr_TR (Debian package locales)";
    // The C library's own mapping does change there: "I" lowers to the dotless i.
    ASSERT_EQ(std::tolower('I'), 0xFD);
    expectASCIIOnly("Turkish locale");
}
