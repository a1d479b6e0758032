// The field kinds of the automation item syntax: integers in base 10 or the automatic base, unsigned
// flags, 64-bit values, decimal reals and mode words, each either read or ending the list.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/automation/automation.h"

namespace {

// Tests how the item parser reads each kind of field, what it does when the array is full, and
// when an event is due. OneField has one member for each storage type, and syntaxFor builds a
// one-field syntax that points at the right member by its byte offset. autoParseItems then writes
// through an AutoEventList, which holds the array, the record size, the capacity and the running
// count. A test therefore compares the returned number, the count, the stored member and the text
// on stderr.
struct OneField {
    AutoEventHead ev;
    int32_t i;
    uint32_t u;
    uint64_t w;
    float r;
};

// On a match the reader stores the code and sets the end just past the word; otherwise it returns
// false and touches neither. Only the start of the text is compared, so "rightward" is taken as
// "right" and "ward" is left for the list parser to refuse.
bool sideWord(const char* text, const char** end, int32_t* value) {
    for (auto [word, code] : {std::pair{"left", 1}, std::pair{"right", 2}}) {
        const size_t n = std::strlen(word);
        if (std::strncmp(text, word, n) == 0) {
            *end = text + n;
            *value = code;
            return true;
        }
    }
    return false;
}

AutoSyntax syntaxFor(AutoFieldKind kind, uint8_t flags) {
    // The offset must name a member of the type the kind stores, since the parser sees only bytes
    // in the record. Int and Word share one member because both yield an int32_t.
    const uint16_t offset = kind == AutoFieldKind::Unsigned ? offsetof(OneField, u)
                            : kind == AutoFieldKind::Wide   ? offsetof(OneField, w)
                            : kind == AutoFieldKind::Real   ? offsetof(OneField, r)
                                                            : offsetof(OneField, i);
    return AutoSyntax{AUTO_SEPARATORS, 10, AutoFrames::One, 1, -1,
                      {{kind, flags, offset, kind == AutoFieldKind::Word ? sideWord : nullptr}}};
}

// How far a field can be read decides the item's fate. With no usable value the item is dropped,
// as for "1:" or 2147483648, one more than an int32_t holds. With a valid beginning the item stays
// and the leftover ends the list: "1:1e" stores 1.0 and stops at "e". A negative unsigned value
// wraps, so -1 is stored as 0xFFFFFFFF.
TEST(AutoItemSyntax, FieldKindsReadTheirNumbersOrEndTheList) {
    constexpr auto Int = AutoFieldKind::Int, Uns = AutoFieldKind::Unsigned, Wide = AutoFieldKind::Wide,
                   Real = AutoFieldKind::Real, Word = AutoFieldKind::Word;
    struct Case {
        AutoFieldKind kind;
        uint8_t flags;
        const char* text;
        int32_t events;      // events the list gives
        bool reported;       // the list ended at a malformed item
        // A long long holds both -7 and 0xFFFFFFFF, so signed and unsigned rows can share the
        // column.
        long long integer;   // Int, Unsigned and Word fields of the first event
        uint64_t wide;       // Wide fields
        float real;          // Real fields
    } cases[] = {
        {Int, 0, "1:42", 1, false, 42, 0, 0},
        {Int, 0, "1:-7", 1, false, -7, 0, 0},
        {Int, 0, "1:010", 1, false, 10, 0, 0},
        {Int, 0, "1:2147483648", 0, true, 0, 0, 0},
        {Int, 0, "1:", 0, true, 0, 0, 0},
        {Int, AUTO_FIELD_BASE0, "1:010", 1, false, 8, 0, 0},
        {Int, AUTO_FIELD_BASE0, "1:0x1F", 1, false, 31, 0, 0},
        {Int, AUTO_FIELD_BASE0, "1:09", 1, true, 0, 0, 0}, // octal 0, then "9" is no item
        {Uns, AUTO_FIELD_BASE0, "1:0xFFFFFFFF", 1, false, 0xFFFFFFFFll, 0, 0},
        {Uns, AUTO_FIELD_BASE0, "1:-1", 1, false, 0xFFFFFFFFll, 0, 0},
        {Uns, AUTO_FIELD_BASE0, "1:0x100000000", 0, true, 0, 0, 0},
        {Wide, AUTO_FIELD_BASE0, "1:0xFFFFFFFFFFFFFFFF", 1, false, 0, UINT64_MAX, 0},
        {Wide, AUTO_FIELD_BASE0, "1:18446744073709551616", 0, true, 0, 0, 0},
        {Real, 0, "1:1.5", 1, false, 0, 0, 1.5f},
        {Real, 0, "1:-.25", 1, false, 0, 0, -0.25f},
        {Real, 0, "1:1e3", 1, false, 0, 0, 1000.0f},
        {Real, 0, "1:5.", 1, false, 0, 0, 5.0f},
        {Real, 0, "1:1e", 1, true, 0, 0, 1.0f},
        {Real, 0, "1:0x10", 1, true, 0, 0, 0.0f}, // decimal only: 0, then "x10" is no item
        {Real, 0, "1:nan", 0, true, 0, 0, 0},
        {Real, 0, "1:inf", 0, true, 0, 0, 0},
        {Real, 0, "1:1e99", 0, true, 0, 0, 0},
        {Real, 0, "1:.", 0, true, 0, 0, 0},
        {Word, 0, "1:left,2:right", 2, false, 1, 0, 0},
        {Word, 0, "1:rightward", 1, true, 2, 0, 0}, // the word ends inside; the rest is no item
        {Word, 0, "1:up", 0, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const AutoSyntax syntax = syntaxFor(c.kind, c.flags);
        OneField events[4] = {};
        AutoEventList list{events, sizeof(OneField), 4, 0};
        testing::internal::CaptureStderr();
        const int32_t added = autoParseItems(c.text, syntax, &list, nullptr, "HALVO_TEST_LIST");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(added, c.events) << c.text;
        // The list starts empty for each case, so the number added and the total are the same.
        EXPECT_EQ(list.count, c.events) << c.text;
        EXPECT_EQ(err.find("[AUTO] HALVO_TEST_LIST: the list ends at the malformed item") != std::string::npos,
                  c.reported)
            << c.text << "\n" << err;
        if (c.events == 0) continue;
        EXPECT_EQ(events[0].ev.frame, 1) << c.text;
        // Each kind writes one member only, so just that one is compared; the default branch
        // covers Int and Word.
        switch (c.kind) {
        case AutoFieldKind::Unsigned: EXPECT_EQ(events[0].u, uint32_t(c.integer)) << c.text; break;
        case AutoFieldKind::Wide: EXPECT_EQ(events[0].w, c.wide) << c.text; break;
        case AutoFieldKind::Real: EXPECT_FLOAT_EQ(events[0].r, c.real) << c.text; break;
        default: EXPECT_EQ(events[0].i, c.integer) << c.text; break;
        }
    }
}

// The message comes once per call and not once per lost item: "3:3" is named and "4:4" gets no
// line. A call on a list that is already full adds nothing and reports again, with 0 kept, because
// the kept number counts that call's events only.
TEST(AutoItemSyntax, AFullArrayIgnoresFurtherItemsWithOneLine) {
    const AutoSyntax syntax = syntaxFor(AutoFieldKind::Int, 0);
    OneField events[2] = {};
    AutoEventList list{events, sizeof(OneField), 2, 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(autoParseItems("1:1,2:2,3:3,4:4", syntax, &list, nullptr, "HALVO_TEST_LIST"), 2);
    EXPECT_EQ(autoParseItems("5:5", syntax, &list, nullptr, "HALVO_TEST_LIST"), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // Comparing the whole output, not searching in it, makes any extra line fail the test.
    EXPECT_EQ(err, "[AUTO] HALVO_TEST_LIST: no room for more than 2 events; the list is cut at '3:3'; 2 event(s) kept\n"
                   "[AUTO] HALVO_TEST_LIST: no room for more than 2 events; the list is cut at '5:5'; 0 event(s) kept\n");
    EXPECT_EQ(events[1].i, 2);
}

// For an event at frame 10, AtFrame holds at 10 only, FromFrame from 10 on and AfterFrame from 11
// on. A non-zero second member of the head stops all three, and so does a negative frame: -1 is
// not due at frame 0, although 0 is later.
TEST(AutoItemSyntax, FiringTestPerRule) {
    struct Case {
        AutoEventHead event;
        int32_t frame;
        bool at, from, after;
    } cases[] = {
        {{10, 0}, 9, false, false, false},  {{10, 0}, 10, true, true, false}, {{10, 0}, 11, false, true, true},
        {{10, 1}, 10, false, false, false}, {{-1, 0}, 0, false, false, false}, {{0, 0}, 0, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(autoEventDue(c.event, c.frame, AutoFire::AtFrame), c.at) << c.event.frame << "@" << c.frame;
        EXPECT_EQ(autoEventDue(c.event, c.frame, AutoFire::FromFrame), c.from) << c.event.frame << "@" << c.frame;
        EXPECT_EQ(autoEventDue(c.event, c.frame, AutoFire::AfterFrame), c.after) << c.event.frame << "@" << c.frame;
    }
}

} // namespace
