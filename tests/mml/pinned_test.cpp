// SPDX-License-Identifier: Zlib
// Old songs compile to the records they always did: a checksum of each
// song's score file, taken before the language's second edition. A row whose
// score changed on purpose says why.
#include "mml.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Pinned {
    const char* text;  // the song, or a file of the tree when it starts with '@'
    size_t records;
    uint64_t hash;  // FNV-1a of the score file
};

uint64_t fnv1a(const std::string& bytes)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3u;
    return h;
}

std::string textOf(const char* text)
{
    if (text[0] != '@') return text;
    std::ifstream f(std::string(ZEK_MML_ROOT) + "/" + (text + 1), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const Pinned kPinned[] = {
    {"@examples/zekplay/demo.mml", 671, 0x95e446f9da4f006au},
    {"@tests/package/game/song.mml", 43, 0xd83c25656a27dc35u},
    {"@fuzz/corpus/zekmml/loop", 58, 0x48a32702ce4d8225u},
    {"@fuzz/corpus/zekmml/scale", 18, 0x931978b3a4333244u},
    // The songs of the tests and the docs.
    {"A t60 l1 o4 a", 8, 0xe280fcb268cba4a8u},
    {"A t60 l1 @2 o1 c", 8, 0x015b8fcce4c70ec6u},
    {"A t60 l1 @3 o8 c", 8, 0xc9570d4caac7d849u},
    {"A t60 l1 @4 o2 f+", 8, 0xe8ddafe2375439aeu},
    {"A t60 l1 @1 o4 c-", 8, 0x05fd47bbc2afc4b6u},
    {"A t60 l1 @2 o6 e#", 8, 0x13746f6f6da6d909u},
    {"A t60 l1 @3 o3 b-", 8, 0x4bcd81471bd65e73u},
    {"A t60 l1 @4 o5 >c", 8, 0xdbcad3df40b29a10u},
    {"A t60 l1 @1 o3 <g", 8, 0x9ddb1e417d7919e6u},
    {"A E1,0 t150 l8 c d e", 12, 0x1d53db95c2d1867bu},
    {"A E1,0 t137 c4 d8. e16 f12 g12 a12", 18, 0x0d83a856bafb029eu},
    {"A E1,0 t133 c4^8^16 r8 d2^2", 12, 0x8dfaf104e3d424aau},
    {"A E1,0 t120 q4 c4 q1 d8 q7 e2.", 17, 0x3f74c9dda0147fa1u},
    {"A E1,0 t91 l8. c d l16 e", 12, 0x662c0198c8f667c2u},
    {"A E1,0 t97 l24 c d e r f", 16, 0x370bbfecff8ff168u},
    {"A E1,0 t151 c64 d48 e192. r3 f6..", 16, 0x1db83038ae612287u},
    {"A E1,0 t999 q3 c32 d96", 13, 0x04ed1217aec8b6b7u},
    {"A E1,0 t120 c4 t97 d4 e4\nB E1,0 t240 r4 c4", 19, 0x1e34eacb0692c805u},
    {"A E1,0 t997 [[c d e f]10]100", 8006, 0x082ceffd64b35ce2u},
    {"A [c d]3 e", 20, 0x1e9e6bab4fa71680u},
    {"A c d c d c d e", 20, 0x1e9e6bab4fa71680u},
    {"A [c [d e]2 f]2", 30, 0x7cdecc34a85f230cu},
    {"A c d e d e f c d e d e f", 30, 0x7cdecc34a85f230cu},
    {"A [c]", 10, 0xfa4c72627268ac08u},
    {"A c c", 10, 0xfa4c72627268ac08u},
    {"A [c >]3 c", 14, 0xce425ea8da1e67c4u},
    {"A c > c > c > c", 14, 0xce425ea8da1e67c4u},
    {"A [v4 c E5,9 v9 d]2 e", 22, 0x4cd902935e799cf3u},
    {"A v4 c E5,9 v9 d v4 c v9 d e", 22, 0x4cd902935e799cf3u},
    {"A c4^8 r4^4 d4^4^4", 12, 0x62e00712a9405fadu},
    {"A c4. r2 d2.", 12, 0x62e00712a9405fadu},
    {"A l8. c", 8, 0x5d4271bcfb2be2b7u},
    {"A c8.", 8, 0x5d4271bcfb2be2b7u},
    {"A c+ d- e# f- b+", 16, 0x0cb987aec59bc5fdu},
    {"A c# c# f e >c", 16, 0x0cb987aec59bc5fdu},
    {"ABC v5 c", 20, 0x386f99842c30ed77u},
    {"A v5 c\nB v5 c\nC v5 c", 20, 0x386f99842c30ed77u},
    {"A c ; d e\n\nA\t e", 10, 0xff0d0d29abd33034u},
    {"A c e", 10, 0xff0d0d29abd33034u},
    {"A c\r\nA d\r\n", 10, 0xd88a69b257ffb4a2u},
    {"A c d", 10, 0xd88a69b257ffb4a2u},
    {"A c\nA ^4 r\nA ^8", 9, 0xdbb05f75a28eaa13u},
    {"A c2 r4.", 9, 0xdbb05f75a28eaa13u},
    {"A v200 c", 8, 0x3202a46701e3d766u},
    {"A c", 8, 0x91738d9cc29133a6u},
    {"A E10,20 c", 9, 0x9a83c213ee91b354u},
    {"A E10000,1 c", 9, 0x0b10d2a15e13caedu},
    {"A P12 c", 8, 0x7cc9389161afede6u},
    {"A P11025 c", 8, 0xcd33c4ec86be397fu},
    {"A P1 c", 8, 0xdf98f158f8fdbca9u},
    {"B M65535", 2, 0x1beba46b15f2e7abu},
    {"A @4 c", 8, 0x56e2d430cdfe3969u},
    {"A t60 o6 P12 c1 r1 P0 c1", 13, 0xb537679859cb4be4u},
    {"A E0,500 v5 c4 v2 r4 d4 e4 v2 f4", 18, 0x966b14a29253680fu},
    {"A c4", 8, 0x91738d9cc29133a6u},
    {"A E0,100 c4", 9, 0xa1378921bf4efb31u},
    {"A E0,100 c4 r2", 9, 0x0e369ef9c0400100u},
    {"A E0,100 q4 c4\nB E0,10 c4.", 16, 0x8b0a295723ac61aeu},
    {"", 1, 0x4bd7a317074c5b62u},
    {"B M10", 2, 0xcadcdd24fada912bu},
    {"ABC t137\nA M20 @2 E5,60 c8 L d8 M12 e8 f4.\nB @4 E20,100 P30 r8 L [g16 >c16 <]3 g8 ^8\nC E1,0 v3 o3 c8 L [c8 q4 "
     "c8 q8]2 r8\n",
     57, 0x0482972b23065570u},
    {"A c4 L d4\nB c4", 23, 0xd814692b6435784du},
    {"A c4 L d4\nB c4 L", 23, 0xd814692b6435784du},
    {"A L c\nB v3 M5", 11, 0x87ce9705e693233au},
    {"A c4\nB v3\nB d4 L e4\nA L f4", 29, 0x0a64269c77c9ae21u},
    {"ABC t150 l8\nA M20 q4 c d L e\nB v3 @2 r4 L >c ; comment\n", 30, 0x5b382ac2190ff3ecu},
    {"A t150 l8 q4 M20 c L P12 @2 E10,0 d", 20, 0x9dd0ef9dfd8009e6u},
    {"ABCDEF t150\nA M20 @1 v5 E5,80 l8 o5 c e g >c L <b g e c d e f g\nB @2 v6 q6 o3 c2 L g2 c2\nC @4 v2 E20,200 o4 "
     "l16 [c e g e]2 L [d f a f]4\nD @3 v3 E300,300 o2 c2 L c1\nE @2 v6 q2 P700 l16 o3 [g r8.]2 L [g r8.]4   ; a kick "
     "drum\nF @3 v2 P88 o6 c4 r4\n",
     142, 0xb375e068b9e0c359u},
    {"AB t200\nA v4 E0,100 c d e\nB @3 v3 o3 c2.\n", 19, 0x7cefd1450a314df9u},
    {"A v6 c1\n", 8, 0xf9669b4ac450724cu},
    {"A M32 v6 c1\n", 9, 0xa0c9826f844a3108u},
    {"\nABCD t150 l8\nA @1 v10 E20,200 q6 o4 c e g >c\nB @2 v12 E0,90 q4 o3 c g c g\nC @3 v5 E150,40 o5 c4. d16 "
     "e16^8\nD @4 v9 l16 o6 c r c r [c d e]3\n",
     68, 0x9c8324f9c426a51eu},
    {"\nAB t90\nA @2 v8 P711 E0,136 q2 o5 c4 c4 c4\nB @3 v4 P40 E91,272 o7 c2 r4\n", 23, 0xa775e08ef9090a81u},
    {"\nABC t200 l16\nA @1 v6 o4 c e g e L M12 v9 [c d e f g a b >c<]2\nB @4 v7 o2 c4 L [c8 g8]4\nC @2 v3 o6 r4 L [e12 "
     "g12 b12]4\n",
     98, 0x83cc074ef35b2031u},
    {"\nABCDEF M255 v255 l2 o3\nABCDEF c g\n", 51, 0x646fc878135c9f0eu},
    {"; a tune in two parts, its second half looped\nAB t140 v6\nA @1 l8 o5 c e g >c L <a >c <g e\nB @2 o2 c g L a g\n",
     43, 0x3a9d574c83f52ab5u},
};

TEST(Pinned, OldSongsCompileToTheirOldRecords)
{
    for (const Pinned& p : kPinned) {
        const std::string text = textOf(p.text);
        SCOPED_TRACE(p.text);
        if (p.text[0] == '@') {
            ASSERT_FALSE(text.empty());
        }
        const zek::mml::Score s = zek::mml::compile(text);
        ASSERT_TRUE(s.errors.empty()) << s.errors[0].message;
        EXPECT_EQ(s.notes.size(), p.records);
        EXPECT_EQ(fnv1a(zek::mml::records(s.notes)), p.hash);
    }
}

}  // namespace
