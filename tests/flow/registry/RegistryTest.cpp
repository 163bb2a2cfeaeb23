// The class registry by name and the action registry sorted by caption.

#include "flow/FlowAction.h"
#include "flow/FlowRegistry.h"
#include "flow/actions/FlowActions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks that registered action classes are listed by caption without regard to case, that entries
// create objects of their class, and that classes can also be looked up by name. The macro makes
// small action classes that differ only in class name and caption; the tests register them and
// read the shared registry back. The first test compares the complete list, so it needs a registry
// that holds no other captions by then.
#define OF_CAPTIONED_ACTION(Name, Caption)                                                         \
    class Name : public TFlowAction {                                                              \
        Q_OBJECT                                                                                   \
    public:                                                                                        \
        using TFlowAction::TFlowAction;                                                            \
        void Execute() override {}                                                                 \
        QString GetCaption() const override { return QStringLiteral(Caption); }                    \
    };

// The captions mix upper and lower case on purpose: ordered by character code, "Mike" would come
// before "bravo".
OF_CAPTIONED_ACTION(TZuluAction, "zulu")
OF_CAPTIONED_ACTION(TAlphaAction, "Alpha")
OF_CAPTIONED_ACTION(TMikeAction, "Mike")
OF_CAPTIONED_ACTION(TBravoAction, "bravo")
OF_CAPTIONED_ACTION(TAlphaTwinAction, "ALPHA")

QStringList Captions() {
    QStringList captions;
    for (int i = 0; i < ActionRegistry().Count(); ++i)
        captions << ActionRegistry().Caption(i);
    return captions;
}

} // namespace

TEST(Registry, ActionsAreSortedByCaptionIgnoringCaseAndDuplicatesAreLeftOut) {
    RegisterAction<TZuluAction>();
    RegisterAction<TAlphaAction>();
    RegisterAction<TMikeAction>();
    RegisterAction<TBravoAction>();
    // "ALPHA" equals "Alpha" apart from case and is registered later, so the earlier class is
    // expected to keep the entry.
    RegisterAction<TAlphaTwinAction>();
    EXPECT_EQ(Captions(), (QStringList{"Alpha", "bravo", "Mike", "zulu"}));
    const int alpha = ActionRegistry().IndexOf(QStringLiteral("alpha"));
    // Stops the test here, because -1 must not go on to Entry as an index.
    ASSERT_GE(alpha, 0);
    EXPECT_EQ(ActionRegistry().Entry(alpha)->ActionClass, &TAlphaAction::staticMetaObject);
    EXPECT_EQ(ActionRegistry().IndexOf(QStringLiteral("Yankee")), -1);

    // The twin is left out of the registry but is still known by its class name.
    const std::unique_ptr<TComponent> twin(
        CreateComponent(QStringLiteral("TAlphaTwinAction"), nullptr));
    ASSERT_TRUE(twin);
    EXPECT_EQ(static_cast<TFlowAction*>(twin.get())->GetCaption(), "ALPHA");
}

TEST(Registry, EntriesCreateTheirClassAndUnknownNamesCreateNothing) {
    // Registers the class again so that this test also works when it is run alone.
    RegisterAction<TMikeAction>();
    const TRegisteredFlowAction* entry =
        ActionRegistry().Entry(ActionRegistry().IndexOf(QStringLiteral("Mike")));
    const std::unique_ptr<TFlowAction> action(entry->Create());
    EXPECT_TRUE(qobject_cast<TMikeAction*>(action.get()));
    EXPECT_EQ(CreateComponent(QStringLiteral("TNotRegisteredAction"), nullptr), nullptr);
    // The class lookup ignores case as well: the lower-case name finds TMikeAction.
    EXPECT_EQ(FindClass(QStringLiteral("tmikeaction"))->Meta, &TMikeAction::staticMetaObject);
}

TEST(Registry, StartUpRegistrationListsTheActionsByCaption) {
    RegisterFlowActions();
    const QStringList captions = Captions();
    // The comparison is strict, so two neighbours with the same caption fail just as a wrong order
    // does.
    for (qsizetype i = 1; i < captions.size(); ++i)
        EXPECT_LT(captions.at(i - 1).compare(captions.at(i), Qt::CaseInsensitive), 0)
            << captions.at(i - 1).toStdString() << " / " << captions.at(i).toStdString();
    struct Case {
        const char* caption;
        const char* className;
    } cases[] = {{"If", "TIfAction"},
                 {"Group", "TGroupAction"},
                 {"Expression", "TExpressionAction"},
                 {"Else", "TElseAction"}};
    for (const Case& c : cases) {
        const int index = ActionRegistry().IndexOf(QLatin1String(c.caption));
        ASSERT_GE(index, 0) << c.caption;
        const std::unique_ptr<TFlowAction> action(ActionRegistry().Entry(index)->Create());
        EXPECT_STREQ(action->metaObject()->className(), c.className);
        EXPECT_EQ(action->GetCaption(), QLatin1String(c.caption));
        EXPECT_TRUE(FindClass(QLatin1String(c.className))) << c.className;
    }
}

#include "RegistryTest.moc"
