/*
 * Checks how host file names become DOS names of eight and three characters, and how they are
 * found again by them. The small tables try the single steps: telling a short name, building an
 * alias from a long name and a number, and matching a pattern. The later tests number whole lists,
 * where short names are reserved first and the long ones then take free numbers in list order. The
 * index sorts its names before numbering, so its answers must not depend on the order given. A
 * slow, plain numbering stands beside the real one as the reference for it.
 */
#include "host/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// A short name has one to eight characters, then optionally a dot with one to three more. README
// passes without a dot, but BOOM. fails because its dot has nothing behind it, and .VOC because
// nothing stands before it. Case plays no part, while a blank, a plus sign, a semicolon or a
// second dot makes the name a long one.
TEST(ShortName, TellsEightThreeNamesFromOthers) {
    struct Case {
        const char *name;
        bool short_name;
    };
    const Case cases[] = {
        {"BOOM.VOC",      true },
        {"boom.voc",      true },
        {"README",        true },
        {"ABCDEFGH.VOC",  true },
        {"A.B",           true },
        {"$%'-_@~`.!()",  true },
        {"ABCDEFGHI.VOC", false},
        {"BOOM.VOCX",     false},
        {"BOOM.",         false},
        {".VOC",          false},
        {"A.B.C",         false},
        {"MY SOUND.VOC",  false},
        {"A+B.VOC",       false},
        {"A;B.VOC",       false},
        {"",              false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::is_short_name(c.name), c.short_name);
    }
}

// The number and its tilde take their room from the eight places of the stem: 1 leaves six
// letters, as in THUNDE~1, and 10 leaves five, as in THUND~10. Before the cut, blanks and the dots
// ahead of the last one go, a plus sign or semicolon becomes an underscore, and the extension is
// held to three letters. A leading dot starts no extension, so .hidden becomes HIDDEN~1. Where no
// letter of the stem is left, as in "  .voc", an underscore takes its place.
TEST(ShortAlias, FollowsTheDosManner) {
    struct Case {
        const char *name;
        int tail;
        const char *alias;
    };
    const Case cases[] = {
        {"Thunderstorm.voc", 1,  "THUNDE~1.VOC"},
        {"Thunderstorm.voc", 2,  "THUNDE~2.VOC"},
        {"Thunderstorm.voc", 10, "THUND~10.VOC"},
        {"my sound.voc",     1,  "MYSOUN~1.VOC"},
        {"a b.voc",          1,  "AB~1.VOC"    },
        {"drum.kit.wave",    1,  "DRUMKI~1.WAV"},
        {".hidden",          1,  "HIDDEN~1"    },
        {"a+b;c.voc",        1,  "A_B_C~1.VOC" },
        {"longname.",        1,  "LONGNA~1"    },
        {"  .voc",           1,  "_~1.VOC"     },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::short_alias(c.name, c.tail), c.alias);
    }
}

// Thunder one.voc passes over 1, which the first name holds, and takes 2. Thunder two.voc must
// pass over 3 although thunde~3.voc comes later in the list and in small letters, so the short
// names have to be reserved before numbering starts and compared without regard to case. Short
// names come back in their own case, and the result keeps the order of the input.
TEST(DosNames, KeepShortNamesAndNumberAliasesPastNamesInUse) {
    const std::vector<std::string> names = {"THUNDE~1.VOC", "Thunder one.voc", "boom.voc",
                                            "Thunder two.voc", "thunde~3.voc"};
    EXPECT_EQ(host::dos_names_for(names),
              (std::vector<std::string>{"THUNDE~1.VOC", "THUNDE~2.VOC", "boom.voc", "THUNDE~4.VOC",
                                        "thunde~3.voc"}));
}

TEST(PatternMatch, WildcardsInAnyCase) {
    struct Case {
        const char *pattern;
        const char *name;
        bool matches;
    };
    const Case cases[] = {
        {"*.VOC",    "boom.voc",          true },
        {"*.VOC",    "Boom.Voc",          true },
        {"*.VOC",    "Thunder storm.voc", true },
        {"*.VOC",    "boom.vocx",         false},
        {"*.VOC",    "boom",              false},
        {"*.VOC",    ".voc",              true },
        {"KIT*.VOC", "kitdrum.voc",       true },
        {"KIT*.VOC", "drumkit.voc",       false},
        {"B??M.VOC", "BOOM.VOC",          true },
        {"B??M.VOC", "BOM.VOC",           false},
        {"*.*",      "README",            true },
        {"*.*",      "a.b",               true },
        {"*",        "anything.at.all",   true },
        {"SOUND.1",  "sound.1",           true },
        {"SOUND.1",  "SOUND.10",          false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
        EXPECT_EQ(host::matches_pattern(c.pattern, c.name), c.matches);
    }
}

// The aliases a directory of these names showed before the lookup was made fast: they must
// not change, or a bank that names an alias would lose its sound.
TEST(DosNames, AliasesStayAsTheyWere) {
    struct Case {
        const char *real_name;
        const char *dos_name;
    };
    // The rows stand in the order the index must give, which compares character by character:
    // number 10 comes before number 2 and so gets the lower tail. Thunder roll 0.voc starts at 2
    // because THUNDE~1.VOC exists, and after 9 comes 11 because THUND~10.VOC exists too.
    // Thundx~10.voc looks like an alias, but its stem has nine characters, so it is a long name
    // and gets THUNDX~2.VOC.
    const Case cases[] = {
        {"...",                      "_~1"         },
        {".hidden.voc",              "HIDDEN~1.VOC"},
        {"a b.voc",                  "AB~1.VOC"    },
        {"A+B.VOC",                  "A_B~1.VOC"   },
        {"BOOM.VOC",                 "BOOM.VOC"    },
        {"boom.voc",                 "boom.voc"    },
        {"drum.kit.wave",            "DRUMKI~1.WAV"},
        {"kick;snare.voc",           "KICK_S~1.VOC"},
        {"Longprefix number 0.voc",  "LONGPR~1.VOC"},
        {"Longprefix number 1.voc",  "LONGPR~2.VOC"},
        {"Longprefix number 10.voc", "LONGPR~3.VOC"},
        {"Longprefix number 11.voc", "LONGPR~4.VOC"},
        {"Longprefix number 2.voc",  "LONGPR~5.VOC"},
        {"Longprefix number 3.voc",  "LONGPR~6.VOC"},
        {"Longprefix number 4.voc",  "LONGPR~7.VOC"},
        {"Longprefix number 5.voc",  "LONGPR~8.VOC"},
        {"Longprefix number 6.voc",  "LONGPR~9.VOC"},
        {"Longprefix number 7.voc",  "LONGP~10.VOC"},
        {"Longprefix number 8.voc",  "LONGP~11.VOC"},
        {"Longprefix number 9.voc",  "LONGP~12.VOC"},
        {"My Sound.voc",             "MYSOUN~1.VOC"},
        {"my sound.voc",             "MYSOUN~2.VOC"},
        {"README",                   "README"      },
        {"readme.txt",               "readme.txt"  },
        {"Thunder roll 0.voc",       "THUNDE~2.VOC"},
        {"Thunder roll 1.voc",       "THUNDE~3.VOC"},
        {"Thunder roll 2.voc",       "THUNDE~4.VOC"},
        {"Thunder roll 3.voc",       "THUNDE~5.VOC"},
        {"Thunder roll 4.voc",       "THUNDE~6.VOC"},
        {"Thunder roll 5.voc",       "THUNDE~7.VOC"},
        {"Thunder roll 6.voc",       "THUNDE~8.VOC"},
        {"Thunder roll 7.voc",       "THUNDE~9.VOC"},
        {"Thunder roll 8.voc",       "THUND~11.VOC"},
        {"Thunder storm.voc",        "THUND~12.VOC"},
        {"Thunder1.voc",             "Thunder1.voc"},
        {"Thunder10.voc",            "THUND~13.VOC"},
        {"Thunderbolt.VOC",          "THUND~14.VOC"},
        {"thunderclap.voc",          "THUND~15.VOC"},
        {"Thunderstorm.voc",         "THUND~16.VOC"},
        {"thunderstorm2.voc",        "THUND~17.VOC"},
        {"THUNDE~1.VOC",             "THUNDE~1.VOC"},
        {"Thundxyz long.voc",        "THUNDX~1.VOC"},
        {"Thundx~10.voc",            "THUNDX~2.VOC"},
        {"THUND~10.VOC",             "THUND~10.VOC"},
        {"x.vocx",                   "X~1.VOC"     },
        {"ÄrgerLang.voc",           "ÄRGER~1.VOC"},
    };
    std::vector<std::string> names;
    for (const Case &c : cases)
        names.emplace_back(c.real_name);
    std::reverse(names.begin(), names.end()); // the host's order does not matter
    const host::DosNameIndex index(names);
    // An ASSERT, since the loop below reads the entries by position and would run past the end of
    // a shorter list.
    ASSERT_EQ(index.entries().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].real_name);
        EXPECT_EQ(index.entries()[i].real_name, cases[i].real_name);
        EXPECT_EQ(index.entries()[i].dos_name, cases[i].dos_name);
    }
}

// The first rule, stated plainly: each long name takes the lowest tail no name uses yet.
std::vector<std::string> aliases_trying_every_tail(const std::vector<std::string> &names) {
    std::unordered_set<std::string> taken;
    // All short names go in before a single alias is made, so an alias cannot take a name that
    // only appears further down the list. They are stored in capitals because short_alias gives
    // capitals, which makes a plain comparison enough.
    for (const std::string &name : names)
        if (host::is_short_name(name))
            taken.insert(host::upper_case(name));
    std::vector<std::string> shown;
    for (const std::string &name : names) {
        if (host::is_short_name(name)) {
            shown.push_back(name);
            continue;
        }
        // The loop needs no upper bound: a finite list can block only a finite number of tails.
        for (int tail = 1;; ++tail) {
            std::string alias = host::short_alias(name, tail);
            // insert both asks and reserves: second is true only if the alias was not yet in the
            // set. The set keeps its own copy, so the alias can be moved into the result
            // afterwards.
            if (taken.insert(alias).second) {
                shown.push_back(std::move(alias));
                break;
            }
        }
    }
    return shown;
}

// Compares the real numbering with the plain one above on 3000 made-up names. The stems Thunder,
// thund and Thundx share five letters, so they have separate aliases such as THUNDE~1 and THUNDX~1
// at first but compete for THUND~10 and upwards.
TEST(DosNames, GiveTheLowestFreeTailLikeTryingEveryOne) {
    // Few stems, many names each, and short names that look like aliases in the way.
    const std::vector<std::string> stems = {"Thunder", "thund", "Thundx", "A b", "Kick"};
    // The first two extensions give the same alias, so names that differ only there compete for
    // tails; .wave is cut to .WAV, and the empty one gives an alias without a dot.
    const std::vector<std::string> extensions = {".voc", ".VOC", ".wave", ""};
    // A fixed seed, with no two draws in one expression whose order is left open, gives the same
    // names in every run, so a failure can be repeated.
    std::mt19937 random(11);
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    while (names.size() < 3000) {
        const std::string &stem = stems[random() % stems.size()];
        const std::string &extension = extensions[random() % extensions.size()];
        // About one name in seven is itself an alias with a tail from 1 to 120, which leaves gaps
        // to step over among tails of one, two and three digits.
        std::string name =
            random() % 7 == 0
                ? host::short_alias(stem + "long" + extension, static_cast<int>(random() % 120 + 1))
                : stem + " " + std::to_string(random() % 100000) + extension;
        // Repeated names are dropped, so the loop counts distinct ones. The plain names alone
        // offer far more than 3000, so it comes to an end.
        if (seen.insert(name).second)
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), host::comes_before_in_listing);
    EXPECT_EQ(host::dos_names_for(names), aliases_trying_every_tail(names));
}

void expect_finds(const host::DosNameIndex &index) {
    struct Case {
        const char *dos_name;
        const char *real_name; // nullptr: none
    };
    // Boom.voc sorts before boom.voc and wins for either spelling. Thunder clap.voc sorts before
    // Thunder storm.voc and takes tail 1; tail 2 is a real file, so the storm gets 3 and nothing
    // answers to 4. A long name is also found by its real name in another case.
    const Case cases[] = {
        {"BOOM.VOC",          "Boom.voc"         },
        {"boom.voc",          "Boom.voc"         },
        {"thunder storm.VOC", "Thunder storm.voc"},
        {"THUNDE~1.VOC",      "Thunder clap.voc" },
        {"thunde~3.voc",      "Thunder storm.voc"},
        {"thunde~2.voc",      "THUNDE~2.VOC"     },
        {"THUNDE~4.VOC",      nullptr            },
        {"",                  nullptr            },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dos_name);
        const std::string *found = index.find(c.dos_name);
        if (c.real_name == nullptr) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        // Leaves this helper before a null pointer is read in the next line; the test that called
        // it goes on.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, c.real_name);
    }
}

TEST(DosNameIndex, FindsAnyCaseFirstThenTheAlias) {
    std::vector<std::string> names = {"Thunder storm.voc", "THUNDE~2.VOC", "boom.voc", "Boom.voc",
                                      "Thunder clap.voc"};
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order == 0 ? "as listed" : "listed the other way round");
        // The temporary index lives until the call returns, so the pointers from find are used
        // while it still exists.
        expect_finds(host::DosNameIndex(names));
        std::reverse(names.begin(), names.end());
    }
}

} // namespace
