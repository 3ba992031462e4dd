#include "sim/instrument_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kIdentity = "Halvex LDC-3908 Laser Diode Controller, SN 10472, v2.31";

class CModelTest : public ::testing::Test {
protected:
    std::string Send(std::string_view bytes)
    {
        std::string text;
        for (const auto& piece : m_model.Receive(bytes))
            text += piece.bytes;
        return text;
    }

    double Reading() { return std::stod(Send("TEC:T:ACT?\r")); }

    std::chrono::steady_clock::time_point m_now {};
    CInstrumentModel m_model {DefaultIdentity("Halvex"), [this] { return m_now; }};
};

struct SCase {
    const char* name;
    const char* input;
    const char* reply;
};

class CCommandTest : public CModelTest, public ::testing::WithParamInterface<SCase> {};

// Each case runs on a fresh instrument with terminal mode off, so only replies come back.
TEST_P(CCommandTest, Replies)
{
    Send("TERMINAL OFF\r");
    EXPECT_EQ(Send(GetParam().input), GetParam().reply);
}

const SCase kCommandCases[] = {
    {"Identity", "*IDN?\r", "Halvex LDC-3908 Laser Diode Controller, SN 10472, v2.31\r\n"},
    {"LowerCase", "*idn?\r", "Halvex LDC-3908 Laser Diode Controller, SN 10472, v2.31\r\n"},
    {"SpacesAround", "  *IDN?  \r", "Halvex LDC-3908 Laser Diode Controller, SN 10472, v2.31\r\n"},
    {"LineFeedsIgnored", "*ID\nN?\r\n", "Halvex LDC-3908 Laser Diode Controller, SN 10472, v2.31\r\n"},
    {"BackspaceErases", "*IDX\bN?\r", "Halvex LDC-3908 Laser Diode Controller, SN 10472, v2.31\r\n"},
    {"DeleteErases", "*IDXY\x7f\x7fN?\r", "Halvex LDC-3908 Laser Diode Controller, SN 10472, v2.31\r\n"},
    {"BackspaceOnEmptyLine", "\b*IDN?\r", "Halvex LDC-3908 Laser Diode Controller, SN 10472, v2.31\r\n"},
    {"NoError", "ERR?\r", "0,No error\r\n"},
    {"EmptyLineIsNoError", "\r  \rERR?\r", "0,No error\r\n"},
    {"UnknownHeader", "FOO\rERR?\rERR?\r", "-113,Undefined header\r\n0,No error\r\n"},
    {"QueryOfCommand", "*CLS?\rERR?\r", "-113,Undefined header\r\n"},
    {"CommandFormOfQuery", "*IDN\rERR?\r", "-113,Undefined header\r\n"},
    {"ErrorsInOrder", "FOO\rLAS:LDI 900\rERR?\rERR?\r", "-113,Undefined header\r\n-224,Illegal parameter value\r\n"},
    {"ClearErrors", "FOO\r*CLS\rERR?\r", "0,No error\r\n"},
    {"TerminalQuery", "TERMINAL?\r", "0\r\n"},
    {"CurrentRoundTrip", "LAS:LDI 125\rLAS:LDI?\r", "125.00\r\n"},
    {"CurrentFraction", "las:ldi 12.345\rlas:ldi?\r", "12.35\r\n"},
    {"CurrentAtLimit", "LAS:LDI 500\rLAS:LDI?\r", "500.00\r\n"},
    {"CurrentTooHigh", "LAS:LDI 500.01\rERR?\rLAS:LDI?\r", "-224,Illegal parameter value\r\n0.00\r\n"},
    {"CurrentNegative", "LAS:LDI -1\rERR?\r", "-224,Illegal parameter value\r\n"},
    {"CurrentNotANumber", "LAS:LDI 12mA\rERR?\r", "-224,Illegal parameter value\r\n"},
    {"CurrentInfinite", "LAS:LDI inf\rERR?\r", "-224,Illegal parameter value\r\n"},
    {"CurrentMissing", "LAS:LDI\rERR?\r", "-224,Illegal parameter value\r\n"},
    {"OutputOn", "LAS:OUT ON\rLAS:OUT?\r", "1\r\n"},
    {"OutputOnByNumber", "LAS:OUT 1\rLAS:OUT?\r", "1\r\n"},
    {"OutputOffLowerCase", "LAS:OUT 1\rlas:out off\rLAS:OUT?\r", "0\r\n"},
    {"OutputBadValue", "LAS:OUT 2\rERR?\rLAS:OUT?\r", "-224,Illegal parameter value\r\n0\r\n"},
    {"SetPointRoundTrip", "TEC:T 30.5\rTEC:T?\r", "30.500\r\n"},
    {"SetPointAtLimits", "TEC:T 5\rTEC:T?\rTEC:T 60\rTEC:T?\r", "5.000\r\n60.000\r\n"},
    {"SetPointTooLow", "TEC:T 4.99\rERR?\rTEC:T?\r", "-224,Illegal parameter value\r\n25.000\r\n"},
    {"SetPointTooHigh", "TEC:T 60.01\rERR?\r", "-224,Illegal parameter value\r\n"},
    {"ParameterOnQuery", "*IDN? 1\rERR?\r", "-224,Illegal parameter value\r\n"},
    {"ParameterOnAction", "*RST 1\rERR?\r", "-224,Illegal parameter value\r\n"},
    {"Reset", "LAS:LDI 200\rLAS:OUT ON\rTEC:T 40\r*RST\rLAS:LDI?\rLAS:OUT?\rTEC:T?\r", "0.00\r\n0\r\n25.000\r\n"},
    {"ResetKeepsTerminalMode", "*RST\rTERMINAL?\r", "0\r\n"},
    {"LocalHasNoReply", "LOCAL\r", ""},
    {"StreamNeedsCount", "STREAM\rSTREAM 0\rSTREAM x\rERR?\rERR?\rERR?\r",
     "-224,Illegal parameter value\r\n-224,Illegal parameter value\r\n-224,Illegal parameter value\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Commands, CCommandTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(CModelTest, ErrorQueueKeepsTenAndMarksOverflow)
{
    Send("TERMINAL OFF\r");
    for (int i = 0; i < 12; ++i)
        Send("FOO\r");
    std::string expected;
    for (int i = 0; i < 9; ++i)
        expected += "-113,Undefined header\r\n";
    expected += "-350,Queue overflow\r\n0,No error\r\n";
    std::string queries;
    for (int i = 0; i < 11; ++i)
        queries += "ERR?\r";
    EXPECT_EQ(Send(queries), expected);
}

TEST_F(CModelTest, TerminalModeEchoesAndPrompts)
{
    EXPECT_TRUE(m_model.IsTerminalMode());
    // Echo comes byte by byte, as the operator types.
    EXPECT_EQ(Send("*ID"), "*ID");
    EXPECT_EQ(Send("N?\r"), "N?\r\n" + kIdentity + "\r\n> ");
    EXPECT_EQ(Send("AB\bC\r"), "AB\b \bC\r\n> ");
    EXPECT_EQ(Send("\b\n\r"), "");  // a bare Enter wakes nothing
    EXPECT_EQ(Send("TERMINAL OFF\r"), "TERMINAL OFF");
    EXPECT_EQ(Send("*IDN?\r"), kIdentity + "\r\n");
    EXPECT_EQ(Send("TERMINAL ON\r"), "> ");
    EXPECT_EQ(Send("ERR?\r"), "ERR?\r\n-113,Undefined header\r\n> ");
}

TEST_F(CModelTest, StreamRequestFollowsItsEchoAndPrecedesThePrompt)
{
    const auto output = m_model.Receive("STREAM 5\r*IDN?\r");
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output[0].bytes, "STREAM 5\r\n");
    EXPECT_EQ(output[0].streamLines, 5);
    EXPECT_EQ(output[1].bytes, "> *IDN?\r\n" + kIdentity + "\r\n> ");
    EXPECT_EQ(output[1].streamLines, 0);
}

TEST_F(CModelTest, ConnectStreamFollowsOnlyTheNextErrorQuery)
{
    Send("TERMINAL OFF\r");
    m_model.ArmConnectStream(7);
    const auto first = m_model.Receive("*IDN?\rERR?\rERR?\r");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].bytes, kIdentity + "\r\n0,No error\r\n");
    EXPECT_EQ(first[0].streamLines, 7);
    EXPECT_EQ(first[1].bytes, "0,No error\r\n");
    EXPECT_EQ(first[1].streamLines, 0);
}

TEST_F(CModelTest, AnyCommandButLocalMeansRemote)
{
    EXPECT_FALSE(m_model.IsRemote());
    Send("*IDN?\r");
    EXPECT_TRUE(m_model.IsRemote());
    Send("LOCAL\r");
    EXPECT_FALSE(m_model.IsRemote());
    Send("NONSENSE\r");
    EXPECT_TRUE(m_model.IsRemote());
    Send("local\r");
    EXPECT_FALSE(m_model.IsRemote());
    // An empty line is not a command.
    Send("\r");
    EXPECT_FALSE(m_model.IsRemote());
}

TEST_F(CModelTest, ReadingRelaxesExponentiallyTowardTheSetPoint)
{
    Send("TERMINAL OFF\r");
    m_now += 60s;
    EXPECT_EQ(Send("TEC:T:ACT?\r"), "25.000\r\n");

    Send("TEC:T 35\r");
    const double start = Reading();
    m_now += 1s;
    const double oneSecond = Reading();
    m_now += 1s;
    const double twoSeconds = Reading();
    EXPECT_DOUBLE_EQ(start, 25.0);
    EXPECT_GT(oneSecond, 26.0);
    EXPECT_LT(twoSeconds, 34.0);
    // Equal steps in time close equal fractions of the remaining gap.
    EXPECT_NEAR((35.0 - twoSeconds) / (35.0 - oneSecond), (35.0 - oneSecond) / (35.0 - start), 0.001);

    // A new set point mid-way continues from where the reading is, without a jump.
    Send("TEC:T 20\r");
    EXPECT_DOUBLE_EQ(Reading(), twoSeconds);
    m_now += 60s;
    EXPECT_EQ(Send("TEC:T:ACT?\r"), "20.000\r\n");
}

TEST_F(CModelTest, StatusLineShowsCurrentOnlyWhileTheLaserIsOn)
{
    m_now += 60s;
    Send("LAS:LDI 125.5\r");
    EXPECT_EQ(m_model.StatusLine(), "T=25.000 I=0.00\r\n");
    Send("LAS:OUT ON\r");
    EXPECT_EQ(m_model.StatusLine(), "T=25.000 I=125.50\r\n");
}

}  // namespace
