// The telephone trigger on scripted line devices: call sequences and the events they fire,
// lines kept apart, and the failures of arming.

#include "server/TapiTrigger.h"
#include "TriggerTestSupport.h"
#include "platform/telephony/qzTapi.h"

#include <gtest/gtest.h>

namespace {

TLineEvent Call(TLineEvent::TCallState state, const char* number = "") {
    TLineEvent event;
    event.State = state;
    event.Number = QString::fromLatin1(number);
    return event;
}

using O = TTapiTrigger;

struct TCallCase {
    const char* name;
    TTapiTrigger::TTapiTriggerOptions options;
    QList<TLineEvent> events;
    QStringList fired; // action, and " | " and the number where one is handed on
};

const TCallCase CallCases[] = {
    {"answered_call_fires_incoming_then_answer_then_one_disconnect",
     O::ttoIncoming | O::ttoAnswer | O::ttoDisconnect,
     {Call(TLineEvent::Offering, "5550101"), Call(TLineEvent::Offering, "5550101"),
      Call(TLineEvent::Connected), Call(TLineEvent::Disconnected), Call(TLineEvent::Idle)},
     {"Incoming | 5550101", "Answer", "Disconnect"}},
    {"outgoing_call_fires_dialing_then_connected",
     O::ttoDialing | O::ttoConnected | O::ttoAnswer,
     {Call(TLineEvent::DialTone), Call(TLineEvent::Dialing, "7770202"), Call(TLineEvent::Connected),
      Call(TLineEvent::Idle)},
     {"Dialing | 7770202", "Connected"}},
    {"unanswered_call_has_no_disconnect",
     O::ttoIncoming | O::ttoDisconnect,
     {Call(TLineEvent::Offering, "5550101"), Call(TLineEvent::Disconnected),
      Call(TLineEvent::Idle)},
     {"Incoming | 5550101"}},
    // A dial whose number the line does not tell hands on no number, not the last caller's.
    {"dialing_after_a_call_does_not_hand_on_its_caller",
     O::ttoDialing,
     {Call(TLineEvent::Offering, "5550101"), Call(TLineEvent::Idle), Call(TLineEvent::Dialing)},
     {"Dialing"}},
    {"a_second_ring_after_hang_up_fires_again",
     O::ttoIncoming,
     {Call(TLineEvent::Offering, "1"), Call(TLineEvent::Idle), Call(TLineEvent::Offering, "2")},
     {"Incoming | 1", "Incoming | 2"}},
    {"no_options_nothing_fires",
     {},
     {Call(TLineEvent::Offering, "1"), Call(TLineEvent::Connected), Call(TLineEvent::Idle)},
     {}},
};

void PrintTo(const TCallCase& c, std::ostream* os) {
    *os << c.name;
}

class TapiCalls : public ::testing::TestWithParam<TCallCase> {
protected:
    void TearDown() override { SetLineProvider(nullptr); }
};

template <class F>
void Arm(F& f, const QString& device, TTapiTrigger::TTapiTriggerOptions options) {
    f.Trigger->SetDevice(device);
    f.Trigger->SetActionVar(QStringLiteral("Who"));
    f.Trigger->SetNumberVar(QStringLiteral("Internal"));
    f.Trigger->SetOptions(options);
    f.Trigger->SetEnabled(true);
    f.Trigger->SetActive(true);
}

} // namespace

TEST_P(TapiCalls, SequenceFiresItsEvents) {
    const TCallCase& c = GetParam();
    auto lines = std::make_shared<TScriptedLineProvider>(QStringList{QStringLiteral("Modem A")});
    SetLineProvider(lines);
    TTriggerFixture<TTapiTrigger> f(QStringLiteral("tapi_") + QString::fromLatin1(c.name).left(20));
    Arm(f, QStringLiteral("modem a"), c.options); // the device's name ignoring case
    ASSERT_TRUE(f.Trigger->LineOpen());
    for (const TLineEvent& event : c.events)
        lines->Send(QStringLiteral("Modem A"), event);
    QStringList expected;
    for (const QString& run : c.fired)
        expected << run;
    f.WaitForRuns(int(expected.size()));
    f.Settle(200);
    EXPECT_EQ(f.Runs, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TapiCalls, ::testing::ValuesIn(CallCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TapiTrigger, EachTriggerHearsOnlyItsOwnLine) {
    auto lines = std::make_shared<TScriptedLineProvider>(
        QStringList{QStringLiteral("Modem A"), QStringLiteral("Modem B")});
    SetLineProvider(lines);
    TTriggerFixture<TTapiTrigger> a(QStringLiteral("tapiA"));
    TTriggerFixture<TTapiTrigger> b(QStringLiteral("tapiB"));
    Arm(a, QStringLiteral("Modem A"), TTapiTrigger::ttoIncoming);
    Arm(b, QStringLiteral("Modem B"), TTapiTrigger::ttoIncoming);
    lines->Send(QStringLiteral("Modem B"), Call(TLineEvent::Offering, "42"));
    ASSERT_TRUE(b.WaitForRuns(1));
    a.Settle(200);
    EXPECT_TRUE(a.Runs.isEmpty());
    EXPECT_EQ(b.Runs, QStringList{QStringLiteral("Incoming | 42")});

    b.Trigger->SetActive(false);
    EXPECT_EQ(lines->OpenCount(QStringLiteral("Modem B")), 0);
    EXPECT_EQ(lines->OpenCount(QStringLiteral("Modem A")), 1);
    SetLineProvider(nullptr);
}

TEST(TapiTrigger, UnknownDeviceStaysArmedWithoutALineAndFailuresReachTheCaller) {
    auto lines = std::make_shared<TScriptedLineProvider>(
        QStringList{QStringLiteral("Modem A"), QStringLiteral("Modem B")});
    SetLineProvider(lines);
    TTriggerFixture<TTapiTrigger> f(QStringLiteral("tapiunknown"));
    Arm(f, QStringLiteral("Modem C"), TTapiTrigger::ttoIncoming);
    EXPECT_TRUE(f.Trigger->Active());
    EXPECT_FALSE(f.Trigger->LineOpen());

    f.Trigger->SetActive(false);
    lines->Refused << QStringLiteral("Modem B");
    f.Trigger->SetDevice(QStringLiteral("Modem B"));
    try {
        f.Trigger->SetActive(true);
        ADD_FAILURE() << "no error";
    } catch (const ETapiError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't open line 1"));
    }

    class TUnreachable : public TLineProvider {
        QStringList ListDevices() override { throw ETapiError(QStringLiteral("gone")); }
        std::unique_ptr<TLine> OpenLine(int) override { return nullptr; }
    };
    SetLineProvider(std::make_shared<TUnreachable>());
    f.Trigger->SetActive(false);
    try {
        f.Trigger->SetActive(true);
        ADD_FAILURE() << "no error";
    } catch (const ETapiError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't initialize TAPI"));
    }
    SetLineProvider(nullptr);
}
