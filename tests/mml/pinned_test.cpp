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
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    return h;
}

std::string textOf(const char* text)
{
    if (text[0] != '@') return text;
    std::ifstream f(std::string(ZEK_MML_ROOT) + "/" + (text + 1), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const Pinned kPinned[] = {
    {"@src/play/demo.mml", 671, 0x95e446f9da4f006au},
    {"@tests/package/game/song.mml", 43, 0xd83c25656a27dc35u},
    {"@fuzz/corpus/zekmml/loop", 58, 0x4198c9d7f4b9eb53u},   // its M12 is M18 now: below 16 is an error
    {"@fuzz/corpus/zekmml/scale", 18, 0x1b75302c1465b6b9u},  // at the default volume, 5 now
    // The songs of the tests and the docs, as they were.
    {"A [v4 c E5,9 v9 d]2 e", 22, 0x4cd902935e799cf3u},
    {"A v4 c E5,9 v9 d v4 c v9 d e", 22, 0x4cd902935e799cf3u},
    {"ABC v5 c", 20, 0x386f99842c30ed77u},
    {"A v5 c\nB v5 c\nC v5 c", 20, 0x386f99842c30ed77u},
    {"A v200 c", 8, 0x3202a46701e3d766u},
    {"B M65535", 2, 0x1beba46b15f2e7abu},
    {"A E0,500 v5 c4 v2 r4 d4 e4 v2 f4", 18, 0x966b14a29253680fu},
    {"", 1, 0x4bd7a317074c5b62u},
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
    {"\nABCDEF M255 v255 l2 o3\nABCDEF c g\n", 51, 0x646fc878135c9f0eu},
    {"; a tune in two parts, its second half looped\nAB t140 v6\nA @1 l8 o5 c e g >c L <a >c <g e\nB @2 o2 c g L a g\n",
     43, 0x3a9d574c83f52ab5u},
    // Changed: a track without v plays at the default volume, now 5, not 8.
    {"A t60 l1 o4 a", 8, 0xa67efd664eab6ea9u},
    {"A t60 l1 @2 o1 c", 8, 0x9641339d90fc5a4bu},
    {"A t60 l1 @3 o8 c", 8, 0x6489291673eb21ecu},
    {"A t60 l1 @4 o2 f+", 8, 0x42cfa860f316ee9fu},
    {"A t60 l1 @1 o4 c-", 8, 0x0fa59e71f6e01a9bu},
    {"A t60 l1 @2 o6 e#", 8, 0x48cfa88112576948u},
    {"A t60 l1 @3 o3 b-", 8, 0xa7187c8c8148f75au},
    {"A t60 l1 @4 o5 >c", 8, 0x7eb5729af38061d5u},
    {"A t60 l1 @1 o3 <g", 8, 0x83e9061b171bd5abu},
    {"A E1,0 t150 l8 c d e", 12, 0x2feb12d6d8e716feu},
    {"A E1,0 t137 c4 d8. e16 f12 g12 a12", 18, 0x34d7775a8cc6db6fu},
    {"A E1,0 t133 c4^8^16 r8 d2^2", 12, 0x6375506a7e1b013bu},
    {"A E1,0 t120 q4 c4 q1 d8 q7 e2.", 17, 0x44b564f241e44224u},
    {"A E1,0 t91 l8. c d l16 e", 12, 0xc7eac95180983cd7u},
    {"A E1,0 t97 l24 c d e r f", 16, 0x5554f61c9c3fdaf5u},
    {"A E1,0 t151 c64 d48 e192. r3 f6..", 16, 0x831b4af80ea9d312u},
    {"A E1,0 t999 q3 c32 d96", 13, 0x2908bbc4cf2ae6f6u},
    {"A E1,0 t997 [[c d e f]10]100", 8006, 0xedadad3dd9ae6e4fu},
    {"A [c d]3 e", 20, 0x3829d40ec27a0221u},
    {"A c d c d c d e", 20, 0x3829d40ec27a0221u},
    {"A [c [d e]2 f]2", 30, 0x5ff382af64ac9581u},
    {"A c d e d e f c d e d e f", 30, 0x5ff382af64ac9581u},
    {"A [c >]3 c", 14, 0x5896a9a997a0c9c9u},
    {"A c > c > c > c", 14, 0x5896a9a997a0c9c9u},
    {"A c4^8 r4^4 d4^4^4", 12, 0x216b7b4adeaa05ecu},
    {"A c4. r2 d2.", 12, 0x216b7b4adeaa05ecu},
    {"A l8. c", 8, 0xa92194c30ab7d68au},
    {"A c8.", 8, 0xa92194c30ab7d68au},
    {"A c ; d e\n\nA\t e", 10, 0xb4a82299698bf7c9u},
    {"A c e", 10, 0xb4a82299698bf7c9u},
    {"A c\r\nA d\r\n", 10, 0xcc069ccb44d363b3u},
    {"A c d", 10, 0xcc069ccb44d363b3u},
    {"A c\nA ^4 r\nA ^8", 9, 0x9e6bc91b46da2752u},
    {"A c2 r4.", 9, 0x9e6bc91b46da2752u},
    {"A c", 8, 0x18fb0b8a20a702fbu},
    {"A E10,20 c", 9, 0x0de96c406194cf21u},
    {"A E10000,1 c", 9, 0xc981d38f9d2e9434u},
    {"A P12 c", 8, 0x65aea1201df7047bu},
    {"A P11025 c", 8, 0x08e84413996513d2u},
    {"A P1 c", 8, 0x616466f045220260u},
    {"A @4 c", 8, 0x0870e6cde700b86cu},
    {"A t60 o6 P12 c1 r1 P0 c1", 13, 0x46a95d63f3d28fc1u},
    {"A c4", 8, 0x18fb0b8a20a702fbu},
    {"A E0,100 c4", 9, 0x44f680fdc55216ccu},
    {"A E0,100 c4 r2", 9, 0xea51e2876b618e41u},
    {"A E0,100 q4 c4\nB E0,10 c4.", 16, 0x224d7cdd52d737b2u},
    {"A t150 l8 q4 M20 c L P12 @2 E10,0 d", 20, 0xa6a1605017ffa296u},
    // Changed: repeated notes with no attack under gate 8, the loop's last and first
    // note among them, are heard apart: the key-off before comes 1/100 s early.
    {"A [c]", 12, 0x6ab7b2f0eec3bf67u},
    {"A c c", 12, 0x6ab7b2f0eec3bf67u},
    {"A c+ d- e# f- b+", 18, 0x79230cf8687aa762u},
    {"A c# c# f e >c", 18, 0x79230cf8687aa762u},
    {"A c4 L d4\nB c4", 24, 0x74c680a5a9349780u},
    {"A c4 L d4\nB c4 L", 24, 0x74c680a5a9349780u},
    {"A c4\nB v3\nB d4 L e4\nA L f4", 30, 0xd9919c4d4ab9a5b5u},
    // (and this one's track A plays at the default volume)
    {"ABC t150 l8\nA M20 q4 c d L e\nB v3 @2 r4 L >c ; comment\n", 31, 0x7e58549aaac8acbau},
    // No longer compile, on purpose: tracks that play at different tempos at
    // once ("A t120 c4 t97 d4 e4 / B t240 r4 c4"), and master volumes below 16
    // ("B M10", "A L c / B v3 M5", M12 in a loop), which left the host's fade
    // too few steps.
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
        EXPECT_TRUE(s.errors.empty()) << s.errors[0].message;
        if (!s.errors.empty()) continue;
        EXPECT_EQ(s.notes.size(), p.records);
        EXPECT_EQ(fnv1a(zek::mml::records(s.notes)), p.hash);
    }
}

}  // namespace
