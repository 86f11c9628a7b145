// The parameter-UI rules through the built module: what each shadow type shows, hides,
// enables and disables, the order of the host calls, and the first-error-wins rule with its
// disposals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "HostSuiteSet.h"
#include "host/AegpSuites.h"
#include "host/Host.h"
#include "host/ParamStore.h"

namespace {

// Runs the built module against a simulated host and checks its parameter UI twice over: by the
// state each control ends in (NetTable) and by the exact sequence of calls (CallTrace). A test
// picks a shadow type in parameter 2, has ParamStore send the update, then reads what AegpSuites
// recorded. SetUp must load the module before setting up parameters, and that set-up already sends
// one update. ClearCalls drops only the recorded UI calls: control states survive it, and so do
// the counts behind Calls(), so count checks must allow for set-up's calls.
class ParamsUITest : public testing::Test {
protected:
    void SetUp() override {
        host.LoadModule(TB2_MODULE_PATH);
        ASSERT_EQ(Store().SetupParams(), PF_Err_NONE);
        Aegp().ClearCalls();
    }
    ParamStore &Store() { return host.Get<ParamStore>(); }
    AegpSuites &Aegp() { return host.Get<AegpSuites>(); }
    int Calls(const std::string &name) { return host.Fault().Calls(name); }
    Host host;
};

// One control's expected end state, keyed by its parameter position.
struct Expected {
    int position;
    bool hidden, disabled, collapsed;
};

// The net result of one update, per shadow type (1 Normal, 2 Inner, 3 Radial).
std::vector<Expected> NetTable(int type) {
    // Rows cover one update on a host that has not been Radial before. Position 3 is collapsed
    // only by the Radial update and no other type opens it again, so Normal after Radial would not
    // match the Normal rows.
    const bool inner = type == 2, radial = type == 3;
    std::vector<Expected> rows;
    for (int p = 41; p <= 47; ++p) rows.push_back({p, true, false, false});
    rows.push_back({34, true, false, false});
    rows.push_back({8, !inner, false, false});
    // Every enable and disable also collapses the control's twirly.
    rows.push_back({37, false, inner, true});
    rows.push_back({38, false, radial, true});
    // For Radial the control is collapsed as well as hidden; for the other types it is only shown,
    // so its twirly stays as it was.
    rows.push_back({3, radial, false, radial});
    rows.push_back({4, !radial, false, false});
    return rows;
}

void ExpectNetTable(AegpSuites &aegp, int type, const char *when) {
    // EXPECT rather than ASSERT lets one run report every wrong row, and the type, position and
    // moment in the message tell the rows apart.
    for (const Expected &e : NetTable(type)) {
        const AegpSuites::ControlState s = aegp.State(e.position);
        EXPECT_EQ(s.hidden, e.hidden) << "type " << type << " position " << e.position << " " << when;
        EXPECT_EQ(s.disabled, e.disabled) << "type " << type << " position " << e.position << " " << when;
        EXPECT_EQ(s.collapsed, e.collapsed) << "type " << type << " position " << e.position << " " << when;
    }
}

}  // namespace

class ParamsUIByType : public ParamsUITest, public testing::WithParamInterface<int> {};

// The second update starts from the states the first one left, so a rule that toggled a control
// instead of setting it would fail here.
TEST_P(ParamsUIByType, YieldsItsNetTableAndTheSameOnASecondUpdate) {
    const int type = GetParam();
    ASSERT_EQ(Store().SetPopup(2, type), PF_Err_NONE);  // a changed parameter sends the update
    ExpectNetTable(Aegp(), type, "after the change");
    ASSERT_EQ(Store().SendUpdateParamsUI(), PF_Err_NONE);
    ExpectNetTable(Aegp(), type, "after a second update");
    EXPECT_EQ(Aegp().LastPluginId(), 0);
    for (const auto &call : Aegp().Calls()) {
        // Hiding a control must not add a step to the user's undo history, so each visibility call
        // has to be marked as not undoable.
        if (call.kind == AegpSuites::UiCall::SetHidden) {
            EXPECT_FALSE(call.undoable) << call.position;
        }
    }
    EXPECT_TRUE(host.Leaks().empty());
}

// Each type is its own test with its own fixture, and so its own Host; that fresh start is what
// NetTable relies on.
INSTANTIATE_TEST_SUITE_P(ShadowTypes, ParamsUIByType, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int> &i) {
                             return std::string(i.param == 1 ? "Normal" : i.param == 2 ? "Inner" : "Radial");
                         });

// SetUp cleared the recorded calls, so this can only look at the states they left behind.
TEST_F(ParamsUITest, SetUpSendsTheUpdateAndHidesTheDebugGroupAndPrioritise) {
    // SetUp ran PARAMS_SETUP and the update: the default type is Normal.
    ExpectNetTable(Aegp(), 1, "after set-up");
}

// The calls one update makes, in order, as (kind, position, hide / disabled, collapsed).
std::vector<std::string> CallTrace(AegpSuites &aegp) {
    std::vector<std::string> out;
    for (const auto &c : aegp.Calls()) {
        if (c.kind == AegpSuites::UiCall::SetHidden) {
            out.push_back((c.hide ? "hide " : "show ") + std::to_string(c.position));
        } else {
            // The text comes from the definition the effect sent, not from the resulting state, so
            // two updates of one control in the same pass stay visible as two entries.
            std::string s = "update " + std::to_string(c.position) + " type " + std::to_string(c.def.param_type);
            s += (c.def.ui_flags & PF_PUI_DISABLED) ? " disabled" : " enabled";
            s += (c.def.flags & PF_ParamFlag_COLLAPSE_TWIRLY) ? " collapsed" : " open";
            out.push_back(s);
        }
    }
    return out;
}

// NetTable sees only the last state of each control; this pins the steps in between. For Radial,
// 38 is enabled and later disabled, and the last call wins, which is why its row there says
// disabled.
TEST_F(ParamsUITest, OrderOfCallsForEachType) {
    // These eight calls open every update whatever the type. With the type's own tail, Normal and
    // Inner make 14 calls and Radial 15.
    const std::vector<std::string> always = {"hide 41", "hide 42", "hide 43", "hide 44",
                                             "hide 45", "hide 46", "hide 47", "hide 34"};
    struct Case {
        int type;
        std::vector<std::string> rest;
    };
    const Case cases[] = {
        {1, {"hide 8", "update 37 type 10 enabled collapsed", "update 38 type 10 enabled collapsed",
             "show 3", "hide 4", "update 38 type 10 enabled collapsed"}},
        // Inner disables "Offset Shadow" and enables it again in the same call.
        {2, {"show 8", "update 37 type 10 disabled collapsed", "update 38 type 10 disabled collapsed",
             "show 3", "hide 4", "update 38 type 10 enabled collapsed"}},
        {3, {"hide 8", "update 37 type 10 enabled collapsed", "update 38 type 10 enabled collapsed",
             "update 3 type 3 enabled collapsed", "hide 3", "show 4", "update 38 type 10 disabled collapsed"}},
    };
    for (const Case &c : cases) {
        // The lambda copies the whole value union and changes the popup alone, so the other fields
        // keep what the store held. Clearing the calls afterwards leaves exactly one update in the
        // trace.
        Store().StoreValue(2, [&] { PF_ParamDefUnion u = Store().Definition(2).u; u.pd.value = c.type; return u; }());
        Aegp().ClearCalls();
        ASSERT_EQ(Store().SendUpdateParamsUI(), PF_Err_NONE);
        std::vector<std::string> expected = always;
        expected.insert(expected.end(), c.rest.begin(), c.rest.end());
        EXPECT_EQ(CallTrace(Aegp()), expected) << "type " << c.type;
    }
}

TEST_F(ParamsUITest, RadialThenNormalShowsAngleAgainWithoutOpeningItsTwirly) {
    ASSERT_EQ(Store().SetPopup(2, 3), PF_Err_NONE);
    EXPECT_TRUE(Aegp().State(3).hidden);
    EXPECT_TRUE(Aegp().State(3).collapsed);
    // Only the calls of the switch back to Normal matter below; the Radial update did touch
    // position 3.
    Aegp().ClearCalls();
    ASSERT_EQ(Store().SetPopup(2, 1), PF_Err_NONE);
    EXPECT_FALSE(Aegp().State(3).hidden);
    EXPECT_TRUE(Aegp().State(3).collapsed);
    for (const auto &c : Aegp().Calls()) {
        EXPECT_FALSE(c.kind == AegpSuites::UiCall::UpdateParamUI && c.position == 3) << "twirly touched";
    }
    // The host's array now carries the states the effect set.
    PF_ParamDef **params = Store().Params();
    EXPECT_TRUE(params[3]->flags & PF_ParamFlag_COLLAPSE_TWIRLY);
    EXPECT_FALSE(params[38]->ui_flags & PF_PUI_DISABLED);
}

// Hiding 43 is the third rule, so 41 and 42 are already hidden when code 7 stops the rest. The
// refused call itself does not appear in the trace.
TEST_F(ParamsUITest, RefusingToHideTopSkipsEveryLaterRuleAndStillDisposes) {
    host.Fault().Fail("AEGP_SetDynamicStreamFlag@43", 7);
    // Set-up has already sent UI updates, so the check below compares with this count instead of
    // zero.
    const int updatesBefore = Calls("PF_UpdateParamUI");
    EXPECT_EQ(Store().SetPopup(2, 2), 7);
    EXPECT_EQ(CallTrace(Aegp()), (std::vector<std::string>{"hide 41", "hide 42"}));
    // A count of 1 means the failed update never asked for that stream. 43 is not in the list
    // because its stream had to be fetched before its flag could be refused.
    for (int p : {44, 45, 46, 47, 34, 8, 3, 4}) {
        EXPECT_EQ(Calls("AEGP_GetNewEffectStreamByIndex@" + std::to_string(p)), 1) << p << ": only set-up's";
    }
    EXPECT_EQ(Calls("PF_UpdateParamUI"), updatesBefore);
    EXPECT_EQ(Calls("AEGP_DisposeEffect"), 2) << "set-up's and this one";
    // The message is evaluated only when the check fails, so indexing the first leak is never
    // reached with an empty list.
    EXPECT_TRUE(host.Leaks().empty()) << host.Leaks()[0];
}

TEST(ParamsUIFailures, ReturnTheFirstCodeAndLeaveNoHandle) {
    struct Case {
        const char *why;
        std::vector<std::pair<std::string, PF_Err>> faults;  // each fails its next call once
        PF_Err expected;
        int leaks;  // handles the host still counts as held (a failed disposal keeps its handle)
    };
    // With two faults the earlier code is kept: 23 from the flag, not 24 from the disposal,
    // although the undisposed stream still counts as one leak. For a refused suite the injected 1
    // only triggers the refusal, and the effect answers with its own error code.
    const Case cases[] = {
        {"no effect handle: no rule runs", {{"AEGP_GetNewEffectForEffect", 21}}, 21, 0},
        {"failed stream flag: stream disposed, flag's code", {{"AEGP_SetDynamicStreamFlag", 22}}, 22, 0},
        {"flag and disposal fail: the flag's code wins",
         {{"AEGP_SetDynamicStreamFlag", 23}, {"AEGP_DisposeStream", 24}}, 23, 1},
        {"stream disposal fails alone", {{"AEGP_DisposeStream", 25}}, 25, 1},
        {"no stream", {{"AEGP_GetNewEffectStreamByIndex", 26}}, 26, 0},
        {"refused UI update of Source Opacity", {{"PF_UpdateParamUI@37", 27}}, 27, 0},
        {"everything else succeeds, effect disposal fails", {{"AEGP_DisposeEffect", 28}}, 28, 1},
        {"refused stream suite", {{"suite:AEGP Dynamic Stream Suite", 1}}, PF_Err_BAD_CALLBACK_PARAM, 0},
        {"refused parameter utils suite", {{"suite:PF Param Utils Suite", 1}}, PF_Err_BAD_CALLBACK_PARAM, 0},
    };
    for (const Case &c : cases) {
        Host host;  // each case on a fresh host: a failed disposal leaves its handle held
        host.LoadModule(TB2_MODULE_PATH);
        ParamStore &store = host.Get<ParamStore>();
        ASSERT_EQ(store.SetupParams(), PF_Err_NONE);
        // Faults are armed after set-up, so the first matching call is one made by the update
        // under test.
        for (const auto &f : c.faults) host.Fault().Fail(f.first, f.second, 1, 1);
        EXPECT_EQ(store.SendUpdateParamsUI(), c.expected) << c.why;
        EXPECT_EQ(int(host.Leaks().size()), c.leaks) << c.why;
        host.Fault().ClearAll();
        // A later update without faults runs in full and leaves nothing new behind.
        EXPECT_EQ(store.SendUpdateParamsUI(), PF_Err_NONE) << c.why;
        // The count must equal the earlier one, not zero: a handle whose disposal failed stays
        // held, and the clean update must not add to it.
        EXPECT_EQ(int(host.Leaks().size()), c.leaks) << c.why;
        ExpectNetTable(host.Get<AegpSuites>(), 1, c.why);
    }
}

// The effect handle is released last, so its failure changes the returned code but undoes no rule.
// Leaks are not checked, since the refused disposal leaves that handle held.
TEST_F(ParamsUITest, EffectDisposalFailureAfterEverythingSucceededRunsEveryRule) {
    host.Fault().Fail("AEGP_DisposeEffect", 31, 1, 1);
    EXPECT_EQ(Store().SetPopup(2, 3), 31);
    ExpectNetTable(Aegp(), 3, "all rules ran");
}

// The empty call list is meaningful only because SetUp cleared the calls of its own update.
TEST_F(ParamsUITest, WithoutTheHostsParameterArrayNothingIsTouched) {
    EXPECT_EQ(host.Send(PF_Cmd_UPDATE_PARAMS_UI, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(Aegp().Calls().empty());
    EXPECT_TRUE(host.Leaks().empty());
}

// Enabling, disabling and collapsing send a whole copy of the definition the host handed,
// changed in their bits alone: every other field arrives as the host gave it (the host refuses
// anything else, so every update of every type is accepted).
TEST_F(ParamsUITest, UpdatesSendTheHandedDefinitionWithOnlyTheirBitsChanged) {
    for (int type : {1, 2, 3}) {
        Store().StoreValue(2, [&] { PF_ParamDefUnion u = Store().Definition(2).u; u.pd.value = type; return u; }());
        // Gives the slider a known value, so that an update built from a blank record would arrive
        // with 0 instead of 7.5.
        Store().StoreValue(38, [&] { PF_ParamDefUnion u = Store().Definition(38).u; u.fs_d.value = 7.5; return u; }());
        Aegp().ClearCalls();
        ASSERT_EQ(Store().SendUpdateParamsUI(), PF_Err_NONE) << type;
        PF_ParamDef **handed = Store().Params();
        int updates = 0;
        for (const auto &c : Aegp().Calls()) {
            if (c.kind != AegpSuites::UiCall::UpdateParamUI) continue;
            ++updates;
            const PF_ParamDef &h = *handed[c.position];
            EXPECT_EQ(c.def.uu.id, h.uu.id) << c.position;
            EXPECT_STREQ(c.def.name, h.name) << c.position;
            EXPECT_EQ(c.def.param_type, h.param_type) << c.position;
            // The bits are masked on both sides because the host's array takes on the states the
            // effect sets, so by now it may carry them too.
            EXPECT_EQ(c.def.ui_flags & ~PF_PUI_DISABLED, h.ui_flags & ~PF_PUI_DISABLED) << c.position;
            EXPECT_EQ(c.def.flags & ~PF_ParamFlag_COLLAPSE_TWIRLY, h.flags & ~PF_ParamFlag_COLLAPSE_TWIRLY)
                << c.position;
            // The value is a union, so only the member that fits the type may be compared. The
            // other branch serves position 3, which is updated for Radial alone.
            if (c.def.param_type == PF_Param_FLOAT_SLIDER) {
                EXPECT_EQ(c.def.u.fs_d.value, h.u.fs_d.value) << c.position;
                EXPECT_EQ(c.def.u.fs_d.valid_max, h.u.fs_d.valid_max) << c.position;
            } else {
                EXPECT_EQ(c.def.u.ad.value, h.u.ad.value) << c.position;
            }
        }
        // Radial updates 37, 38, 3 and 38 again, the others 37, 38 and 38. The count also proves
        // the loop above compared something.
        EXPECT_EQ(updates, type == 3 ? 4 : 3) << type;
    }
}

// The host's side of the rule above: a definition changed in anything but those bits is refused.
TEST(ParamUpdateHost, RefusesADefinitionChangedBeyondItsUiBits) {
    // No module is loaded: the test registers one slider itself and calls the host's suite
    // directly.
    Host host;
    ParamStore &store = host.Get<ParamStore>();
    PF_ParamDef slider{};
    slider.param_type = PF_Param_FLOAT_SLIDER;
    slider.uu.id = 27;
    std::strcpy(slider.name, "S");
    slider.u.fs_d.valid_max = 10;
    slider.u.fs_d.slider_max = 10;
    slider.u.fs_d.value = slider.u.fs_d.dephault = 3;
    PF_InData in = host.MakeInData();
    ASSERT_EQ(in.inter.add_param(in.effect_ref, -1, &slider), PF_Err_NONE);
    // Index 1, because 0 belongs to the effect's input layer. It is a copy, so an accepted update
    // cannot alter the starting point of later cases.
    const PF_ParamDef handed = *store.Params()[1];
    HostSuiteSet suites(&in);
    const PF_ParamUtilsSuite3 *utils = suites.Get<PF_ParamUtilsSuite3>();
    struct Case {
        const char *why;
        void (*change)(PF_ParamDef &);
        PF_Err expected;
    };
    // Each refused case is otherwise plausible: 4 lies within the slider's maximum of 10, and the
    // zeroed record keeps its type, so the refusal comes from the difference itself.
    const Case cases[] = {
        {"the UI bits alone", [](PF_ParamDef &d) { d.ui_flags |= PF_PUI_DISABLED; d.flags |= PF_ParamFlag_COLLAPSE_TWIRLY; }, 0},
        {"a zeroed record of the right type", [](PF_ParamDef &d) { const PF_ParamType t = d.param_type; d = PF_ParamDef{}; d.param_type = t; }, PF_Err_BAD_CALLBACK_PARAM},
        {"another value", [](PF_ParamDef &d) { d.u.fs_d.value = 4; }, PF_Err_BAD_CALLBACK_PARAM},
        {"another disk ID", [](PF_ParamDef &d) { d.uu.id = 28; }, PF_Err_BAD_CALLBACK_PARAM},
        {"another name", [](PF_ParamDef &d) { d.name[0] = 'T'; }, PF_Err_BAD_CALLBACK_PARAM},
        {"another flag", [](PF_ParamDef &d) { d.flags |= PF_ParamFlag_CANNOT_TIME_VARY; }, PF_Err_BAD_CALLBACK_PARAM},
    };
    for (const Case &c : cases) {
        // A fresh copy per case keeps one change from carrying over into the next.
        PF_ParamDef sent = handed;
        c.change(sent);
        EXPECT_EQ(utils->PF_UpdateParamUI(in.effect_ref, 1, &sent), c.expected) << c.why;
    }
}
