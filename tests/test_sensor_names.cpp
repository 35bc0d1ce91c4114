/*
 * Checks sensor names from a KeyFile through to the text written back. Names read from group
 * [Czujniki] keep what is valid and list a problem for each entry refused. Set applies its limits
 * one name at a time, and a write followed by a read must give equal names.
 */
#include "base/KeyFile.h"
#include "readings/SensorNames.h"

#include <gtest/gtest.h>

using namespace dazod8o;

TEST(SensorNames, ReadFromTheGroupWithFallbacksAndProblems) {
    std::vector<std::string> problems;
    // Sensors count from 0, so T1 is index 0. T9 has no sensor, T4 holds a control character and
    // T5 is a cut UTF-8 sequence: three problems, in file order.
    const SensorNames names =
        ReadSensorNames(KeyFile("[Alarmy]\nT1_max=8.0\n[Czujniki]\nT1 =  zamrażarka \nT3=komora 2\n"
                                "T9=nic\nT4=\x01zle\nT5=\xC5\n"),
                        &problems);
    EXPECT_EQ(names.Or(0, "czujnik 1"), "zamrażarka");
    EXPECT_EQ(names.Or(1, "czujnik 2"), "czujnik 2");
    EXPECT_EQ(names.Or(2, "x"), "komora 2");
    EXPECT_EQ(names.Name(3), "");
    EXPECT_EQ(names.Name(4), "");
    EXPECT_TRUE(names.Any());
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_NE(problems[0].find("T9"), std::string::npos);
    EXPECT_NE(problems[1].find("T4"), std::string::npos);
    EXPECT_NE(problems[2].find("T5"), std::string::npos);
}

TEST(SensorNames, SetRefusesWhatCannotBeKept) {
    struct Case {
        std::string name;
        bool taken;
    };
    // 40 bytes pass and 41 do not; C0 AF is an overlong UTF-8 form and C2 85 encodes a control
    // character.
    const Case cases[] = {
        {"komora 2", true},
        {"", true},
        {std::string(40, 'a'), true},
        {std::string(41, 'a'), false},
        {"a\tb", false},
        {"\xC0\xAF", false},
        {"\xC2\x85", false},
        {"ąęłńóśźż", true},
    };
    for (const Case& c : cases) {
        SensorNames names;
        std::string problem;
        EXPECT_EQ(names.Set(7, c.name, problem), c.taken) << c.name;
        EXPECT_EQ(problem.empty(), c.taken) << c.name;
        if (!c.taken) {
            EXPECT_EQ(names.Name(7), "");
        }
    }
}

TEST(SensorNames, WriteTouchesOnlyTheNames) {
    KeyFile file("# uwagi\n[Alarmy]\nT1_max=8.0\n[Czujniki]\nT2=stara\nT7=bez zmian\n");
    SensorNames names = ReadSensorNames(file);
    std::string problem;
    ASSERT_TRUE(names.Set(0, "zamrażarka", problem));
    ASSERT_TRUE(names.Set(1, "", problem));
    WriteSensorNames(file, names);
    // The emptied T2 loses its line, and the new T1 goes to the end of its group.
    EXPECT_EQ(file.Text(),
              "# uwagi\n[Alarmy]\nT1_max=8.0\n[Czujniki]\nT7=bez zmian\nT1=zamrażarka\n");
    EXPECT_EQ(ReadSensorNames(file), names);
}
