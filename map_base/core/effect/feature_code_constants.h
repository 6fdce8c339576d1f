// The fixed feature class codes the predicates and classifiers compare with,
// named kFeatureK<kind><class><number>.
#pragma once

#include <stdint.h>

#include "map_base/core/effect/feature_code_bits.h"

namespace maco {

// The maker packs this to 0x1540C350: kind 1 in the top four bits, 'T' (0x54) in the next eight,
// then 50000 (0xC350). The number drops the zero that the name shows, because a leading zero makes
// a C++ literal octal: 050000 would be 20480.
inline constexpr uint32_t kFeatureK1T050000 = MakeFeatureCode(1, 'T', 50000);

// Packs to 0x24102710. A full-code comparison with it matches only middle and minor part 0, so
// A010100 is a different code although its major part and class are the same.
inline constexpr uint32_t kFeatureK2A010000 = MakeFeatureCode(2, 'A', 10000);
// Middle part 1, and 7 in the next constant; IsCodeA01Branch accepts exactly these two. The same
// pattern repeats for majors 2 to 4.
inline constexpr uint32_t kFeatureK2A010100 = MakeFeatureCode(2, 'A', 10100);
inline constexpr uint32_t kFeatureK2A010700 = MakeFeatureCode(2, 'A', 10700);
// Middle part 6: the pair test IsClassA1 accepts it, IsCodeA01Branch does not.
inline constexpr uint32_t kFeatureK2A010600 = MakeFeatureCode(2, 'A', 10600);
inline constexpr uint32_t kFeatureK2A020000 = MakeFeatureCode(2, 'A', 20000);
inline constexpr uint32_t kFeatureK2A020100 = MakeFeatureCode(2, 'A', 20100);
inline constexpr uint32_t kFeatureK2A020700 = MakeFeatureCode(2, 'A', 20700);
inline constexpr uint32_t kFeatureK2A020600 = MakeFeatureCode(2, 'A', 20600);
inline constexpr uint32_t kFeatureK2A030000 = MakeFeatureCode(2, 'A', 30000);
inline constexpr uint32_t kFeatureK2A030100 = MakeFeatureCode(2, 'A', 30100);
inline constexpr uint32_t kFeatureK2A030700 = MakeFeatureCode(2, 'A', 30700);
inline constexpr uint32_t kFeatureK2A030600 = MakeFeatureCode(2, 'A', 30600);
inline constexpr uint32_t kFeatureK2A040000 = MakeFeatureCode(2, 'A', 40000);
inline constexpr uint32_t kFeatureK2A040100 = MakeFeatureCode(2, 'A', 40100);
inline constexpr uint32_t kFeatureK2A040700 = MakeFeatureCode(2, 'A', 40700);
inline constexpr uint32_t kFeatureK2A040600 = MakeFeatureCode(2, 'A', 40600);
// Majors 5, 8 and 9 with middle and minor part 0. IsClassA5A8A9 accepts them by pair, but
// IsCodeA05To09Branch does not list them.
inline constexpr uint32_t kFeatureK2A050000 = MakeFeatureCode(2, 'A', 50000);
inline constexpr uint32_t kFeatureK2A080000 = MakeFeatureCode(2, 'A', 80000);
inline constexpr uint32_t kFeatureK2A090000 = MakeFeatureCode(2, 'A', 90000);
// From here to kFeatureK2A090700 are the codes that IsCodeA05To09Branch lists one by one; a code
// added here is recognized there only if it is added to that list too.
inline constexpr uint32_t kFeatureK2A050100 = MakeFeatureCode(2, 'A', 50100);
inline constexpr uint32_t kFeatureK2A050700 = MakeFeatureCode(2, 'A', 50700);
inline constexpr uint32_t kFeatureK2A080100 = MakeFeatureCode(2, 'A', 80100);
inline constexpr uint32_t kFeatureK2A080200 = MakeFeatureCode(2, 'A', 80200);
inline constexpr uint32_t kFeatureK2A080300 = MakeFeatureCode(2, 'A', 80300);
inline constexpr uint32_t kFeatureK2A080400 = MakeFeatureCode(2, 'A', 80400);
inline constexpr uint32_t kFeatureK2A080500 = MakeFeatureCode(2, 'A', 80500);
inline constexpr uint32_t kFeatureK2A080700 = MakeFeatureCode(2, 'A', 80700);
inline constexpr uint32_t kFeatureK2A090100 = MakeFeatureCode(2, 'A', 90100);
inline constexpr uint32_t kFeatureK2A090200 = MakeFeatureCode(2, 'A', 90200);
inline constexpr uint32_t kFeatureK2A090300 = MakeFeatureCode(2, 'A', 90300);
inline constexpr uint32_t kFeatureK2A090400 = MakeFeatureCode(2, 'A', 90400);
inline constexpr uint32_t kFeatureK2A090500 = MakeFeatureCode(2, 'A', 90500);
inline constexpr uint32_t kFeatureK2A090700 = MakeFeatureCode(2, 'A', 90700);
// Of these three, IsClassAMain accepts major 6, while IsClassA7A10 accepts 7 and 10.
inline constexpr uint32_t kFeatureK2A060000 = MakeFeatureCode(2, 'A', 60000);
inline constexpr uint32_t kFeatureK2A070000 = MakeFeatureCode(2, 'A', 70000);
// Major 10 uses both of its digits: 100000 / 10000 = 10.
inline constexpr uint32_t kFeatureK2A100000 = MakeFeatureCode(2, 'A', 100000);

inline constexpr uint32_t kFeatureK2F010000 = MakeFeatureCode(2, 'F', 10000);
inline constexpr uint32_t kFeatureK2F020000 = MakeFeatureCode(2, 'F', 20000);
// Differs from the next code only in the minor part, 1 against 2, so the pair test IsClassF2
// accepts both and only a full-code test separates them.
inline constexpr uint32_t kFeatureK2F020001 = MakeFeatureCode(2, 'F', 20001);
inline constexpr uint32_t kFeatureK2F020002 = MakeFeatureCode(2, 'F', 20002);

// Majors 2, 4, 5 and 6, the ones IsClassC2456 accepts by pair.
inline constexpr uint32_t kFeatureK2C020000 = MakeFeatureCode(2, 'C', 20000);
inline constexpr uint32_t kFeatureK2C040000 = MakeFeatureCode(2, 'C', 40000);
inline constexpr uint32_t kFeatureK2C050000 = MakeFeatureCode(2, 'C', 50000);
inline constexpr uint32_t kFeatureK2C060000 = MakeFeatureCode(2, 'C', 60000);

// Both IsCodeD010100 and IsCodeD010100Alt compare with this one constant, so changing it changes
// both.
inline constexpr uint32_t kFeatureK2D010100 = MakeFeatureCode(2, 'D', 10100);

inline constexpr uint32_t kFeatureK2E010000 = MakeFeatureCode(2, 'E', 10000);
// Major 1, middle 7, minor 1, so a record of this code passes IsClassE1 as well as IsCodeE010701.
inline constexpr uint32_t kFeatureK2E010701 = MakeFeatureCode(2, 'E', 10701);

// Kind 3 repeats class and numbers of kind-2 codes and differs in the top four bits alone. Pair
// tests cannot tell the two kinds apart; a full-code comparison can.
inline constexpr uint32_t kFeatureK3A020000 = MakeFeatureCode(3, 'A', 20000);
// Also the code behind the shared record that GetFeatureCodeArea1 returns.
inline constexpr uint32_t kFeatureK3A010000 = MakeFeatureCode(3, 'A', 10000);
inline constexpr uint32_t kFeatureK3A060000 = MakeFeatureCode(3, 'A', 60000);
inline constexpr uint32_t kFeatureK3A070000 = MakeFeatureCode(3, 'A', 70000);
inline constexpr uint32_t kFeatureK3A090000 = MakeFeatureCode(3, 'A', 90000);
inline constexpr uint32_t kFeatureK3A100000 = MakeFeatureCode(3, 'A', 100000);
inline constexpr uint32_t kFeatureK3A030000 = MakeFeatureCode(3, 'A', 30000);
inline constexpr uint32_t kFeatureK3A040000 = MakeFeatureCode(3, 'A', 40000);
inline constexpr uint32_t kFeatureK3A050000 = MakeFeatureCode(3, 'A', 50000);
inline constexpr uint32_t kFeatureK3A080000 = MakeFeatureCode(3, 'A', 80000);

// Two-digit majors: 350000 gives major 35. These numbers still fit the 20-bit field, whose limit
// is 1048575.
inline constexpr uint32_t kFeatureK3C350000 = MakeFeatureCode(3, 'C', 350000);
inline constexpr uint32_t kFeatureK3C360000 = MakeFeatureCode(3, 'C', 360000);
inline constexpr uint32_t kFeatureK3C370000 = MakeFeatureCode(3, 'C', 370000);
inline constexpr uint32_t kFeatureK3C380000 = MakeFeatureCode(3, 'C', 380000);
inline constexpr uint32_t kFeatureK3C450000 = MakeFeatureCode(3, 'C', 450000);
// Major 44 with middle part 2, the only code of this group whose middle part is not 0.
inline constexpr uint32_t kFeatureK3C440200 = MakeFeatureCode(3, 'C', 440200);

}  // namespace maco
