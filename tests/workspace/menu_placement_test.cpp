/*
 * Checks PlaceMenu, which picks a menu's top-left corner from the cursor, the menu's size and the
 * monitor's work area, by running it over a table of cases. The expected points show the rule. The
 * menu opens below and right of the cursor. If its bottom would pass the work area it goes above
 * the cursor. If its right would pass, it is pulled in to the right edge. It is never placed
 * before the top or left. Then x gains 6 and y loses 6.
 */
#include "workspace/menu_placement.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* what;
    POINT cursor;
    SIZE menu;
    RECT work;
    POINT expected;
};

constexpr RECT kScreen{0, 0, 1920, 1040};
// A second monitor to the right of the first, its taskbar at the top.
constexpr RECT kRightMonitor{1920, 40, 3840, 1080};

// In the bottom-right case, 1030 + 150 passes 1040, so y = 1030 - 150 = 880, nudged to 874; 1900 +
// 120 passes 1920, so x = 1920 - 120 = 1800, nudged to 1806. A menu ending exactly on an edge (890
// + 150 = 1040) is not moved.
const Case kCases[] = {
    {"room below and right", {500, 400}, {120, 150}, kScreen, {506, 394}},
    {"bottom-right corner: above and left", {1900, 1030}, {120, 150}, kScreen, {1806, 874}},
    {"only the bottom is short", {500, 1000}, {120, 150}, kScreen, {506, 844}},
    {"only the right is short", {1850, 300}, {120, 150}, kScreen, {1806, 294}},
    {"bottom exactly on the edge stays", {500, 890}, {120, 150}, kScreen, {506, 884}},
    {"right exactly on the edge stays", {1800, 300}, {120, 150}, kScreen, {1806, 294}},
    {"taller than the work area", {500, 900}, {120, 2000}, kScreen, {506, -6}},
    {"as tall as the work area", {500, 900}, {120, 1040}, kScreen, {506, -6}},
    {"wider than the work area", {1900, 100}, {3000, 150}, kScreen, {6, 94}},
    {"second monitor, right edge", {3800, 500}, {120, 150}, kRightMonitor, {3726, 494}},
    {"second monitor, bottom edge", {2500, 1070}, {120, 150}, kRightMonitor, {2506, 914}},
};

TEST(PlaceMenuTest, FollowsTheWorkAreaRulesThenNudges) {
    for (const Case& c : kCases) {
        POINT p = PlaceMenu(c.cursor, c.menu, c.work);
        // c.what names the failing case in the message.
        EXPECT_EQ(p.x, c.expected.x) << c.what;
        EXPECT_EQ(p.y, c.expected.y) << c.what;
    }
}

}  // namespace
