// The registration and the account data against the fake game server.
#include "game/menu/ProfileRegistrationMenu.h"
#include "game/menu/StateMenuEditData.h"
#include "game/menu/StateMenuOptionsPlayer.h"
#include "game/menu/StateMenuRegistration.h"
#include "platform/gui/GuiButton.h"
#include "platform/gui/GuiInput.h"
#include "tests/game/menu/OnlineMenuFixture.h"

#include <map>
#include <regex>

namespace {

using Behaviour = FakeGameServer::Behaviour;
using Fields = FakeGameServer::Fields;

// A form as the player fills it in, by the input's id; "sex" is the radio clicked ("" for none).
using Entries = std::map<std::string, std::wstring>;

// Every value here passes the form's checks, as the final part of the first test proves by sending
// it; the é in the first name makes the request carry a two-byte UTF-8 sequence.
Entries GoodForm()
{
    return {{"registration_nickname", L"Cleo"},  {"registration_password", L"snowfall"},
            {"registration_confirm", L"snowfall"}, {"registration_name", L"Cl\u00e9o"},
            {"registration_surname", L"Meier"},  {"registration_email", L"cleo@example.org"},
            {"registration_birthyear", L"1990"}, {"registration_zip", L"3011"},
            {"sex", L"registration_female"}};
}

// A server's way of answering and what the player sees then: the box, its text element and the
// text shown (the key's text, or the literal text when there is no key).
struct AnswerRow {
    // Label for SCOPED_TRACE, so a failing row can be told apart.
    const char* name;
    // Prepares the server before the form is sent, such as queueing a behaviour or an answer for
    // the next request.
    std::function<void(FakeGameServer&)> script;
    const char* box;
    const char* element;
    // Compared only when key is null; otherwise the text the key resolves to is expected.
    std::wstring shown;
    const char* key;
};

// Builds the expected UTF-8 bytes by hand: below 0x80 one byte, otherwise two, e.g. é (0xE9) gives
// 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
std::string Utf8(const std::wstring& text)
{
    std::string bytes;
    for (wchar_t c : text) {
        if (c < 0x80) {
            bytes += char(c);
        } else {
            bytes += char(0xc0 | (c >> 6));
            bytes += char(0x80 | (c & 0x3f));
        }
    }
    return bytes;
}

class AccountTest : public OnlineMenuTest {
protected:
    void SetUp() override
    {
        OnlineMenuTest::SetUp();
        // Set after the base SetUp, so it holds for every Start these tests make.
        upToDate = true;
    }
    // Null until the terms are accepted; OpenEmptyForm and OpenFilledForm assert it before the
    // form is used.
    ProfileRegistrationMenu* Form() const { return menu->GetRegistrationState()->GetForm(); }
    // From the main menu through the player options and the terms to an empty form.
    void OpenEmptyForm()
    {
        // ASSERTs here return only from this helper, not from the test, so a failed step lets the
        // caller run on and fail again.
        Click("options");
        Click("player");
        Click("register");
        ASSERT_EQ(TopDialog(), "agb");
        Click("accept");
        ASSERT_NE(Form(), nullptr);
        ASSERT_EQ(TopDialog(), "registration");
    }
    // Types the text into the form's input in place of what it holds, as a player does.
    void Type(const char* id, const std::wstring& text)
    {
        // The click gives the input the focus, then one Backspace per held character empties it: a
        // field holding "Cleo" gets four.
        auto* input = static_cast<GuiInput*>(Form()->GetElementByID(id, GuiInput::TYPE));
        ASSERT_NE(input, nullptr) << id;
        ASSERT_TRUE(driver->Click(Form(), id)) << id;
        for (size_t i = input->GetText().size(); i > 0; --i)
            driver->Press(Key::Backspace);
        // An empty text leaves the field cleared, which rows such as the empty zip depend on.
        if (!text.empty())
            driver->Type(text);
        ASSERT_EQ(input->GetText(), text) << id;
    }
    void Fill(const Entries& entries)
    {
        // The map walks its ids in sorted order, so every registration_ input is filled before the
        // sex radio is clicked.
        for (const auto& [id, text] : entries) {
            if (id == "sex") {
                if (!text.empty()) {
                    // The radio id is plain ASCII, so copying each wide character into a char
                    // keeps it intact.
                    ASSERT_TRUE(driver->Click(Form(), String(std::string(text.begin(), text.end()))));
                }
            } else {
                Type(id.c_str(), text);
            }
        }
    }
    // The parameters of the last request's first command.
    Fields LastParameters() const
    {
        const auto requests = server.Requests();
        return requests.empty() || requests.back().commands.empty() ? Fields() : requests.back().commands[0].parameters;
    }
    // The login the profile holds.
    std::tuple<std::wstring, std::string, std::string> Login() const
    {
        // Nickname, hash and legacy hash together, so one comparison shows whether any part of the
        // login changed.
        String hash, legacy;
        profile->GetPassword(hash, legacy);
        return {profile->GetNickname(), hash.Std(), legacy.Std()};
    }
    // The profile's account data through the account-data state to the filled form.
    void OpenFilledForm()
    {
        Click("options");
        Click("player");
        Click("edit");
        // The password typed next goes into the account-data dialog's focused password input, as
        // TheAccountDataFillTheFormAndGoBackAsNewData checks; send then asks the server for the
        // stored data.
        ASSERT_STREQ(StateName(), "Du3.StateMenuEditData");
        driver->Type(L"secret");
        Click("send");
        ASSERT_TRUE(WaitForAnswer());
        ASSERT_STREQ(StateName(), "Du3.StateMenuRegistration");
        ASSERT_NE(Form(), nullptr);
    }
    ColorRGBA LabelColour(const char* id) const
    {
        GuiElement* label = Form()->GetElementByID(id, GuiText::TYPE);
        // A missing label gives a default colour, so the red checks fail instead of dereferencing
        // null.
        return label ? label->GetColor() : ColorRGBA();
    }
};

TEST_F(AccountTest, TheFormIsCheckedInOrderBeforeAnythingIsSent)
{
    struct Row {
        const char* field;
        std::wstring text;
        const char* message;
    };
    // Each row spoils one field of a good form; the empty zip expects the no-empty-fields message
    // rather than the bad-zip one, so emptiness is checked before format.
    const Row rows[] = {
        {"registration_zip", L"", "message_noemptyfields"},
        {"registration_nickname", L"ab", "message_bad_nickname"},
        {"registration_password", L"12345", "message_bad_password"},
        {"registration_name", L"A", "message_bad_name"},
        {"registration_surname", L"B", "message_bad_surname"},
        {"registration_email", L"cleo@", "message_bad_email"},
        {"registration_birthyear", L"1899", "message_bad_birthyear"},
        {"registration_zip", L"301", "message_bad_zip"},
        {"registration_confirm", L"snowfal1", "message_password_confirm_missmatch"},
        {"sex", L"", "message_bad_sex"},
    };
    Start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        OpenEmptyForm();
        Entries form = GoodForm();
        form[row.field] = row.text;
        // Password and confirmation are spoiled together, so the short password is reported and
        // not the mismatch.
        if (std::string(row.field) == "registration_password")
            form["registration_confirm"] = row.text;
        Fill(form);
        Click("send");
        EXPECT_EQ(TopDialog(), "messagebox");
        EXPECT_EQ(Shown("messagebox_message"), Text(row.message));
        // No failing check may let a request reach the server.
        EXPECT_TRUE(server.Requests().empty());
        // The box's "okay" closes it over the form, which stays as it was.
        Click("okay");
        EXPECT_EQ(TopDialog(), "registration");
        EXPECT_STREQ(StateName(), "Du3.StateMenuRegistration");
        // One back returns to the player options; two more lead to the main menu, where
        // OpenEmptyForm starts with its options click.
        Click("back");
        ASSERT_STREQ(StateName(), "Du3.StateMenuOptionsPlayer");
        Click("back");
        Click("back");
    }
    // A form that passes every check goes out once, without a session, in the server's order.
    OpenEmptyForm();
    Fill(GoodForm());
    Click("send");
    EXPECT_EQ(TopDialog(), "networkbox");
    EXPECT_EQ(Shown("networkbox_message"), Text("message_register"));
    ASSERT_TRUE(WaitForAnswer());
    ASSERT_EQ(server.Requests().size(), 1u);
    const auto sent = server.Requests()[0];
    // A registration has no login yet, so the request carries neither nickname nor session id at
    // its top level.
    EXPECT_FALSE(sent.HasField("nick"));
    EXPECT_FALSE(sent.HasField("sid"));
    ASSERT_EQ(sent.commands.size(), 1u);
    EXPECT_EQ(sent.commands[0].name, "register");
    // Only the hash goes out as pass, the first name as UTF-8, and the female radio as male 0.
    EXPECT_EQ(sent.commands[0].parameters,
              (Fields{{"nick", "Cleo"}, {"pass", GameProfile::HashPasswordModified(L"snowfall").Std()},
                      {"email", "cleo@example.org"}, {"firstname", Utf8(L"Cl\u00e9o")}, {"lastname", "Meier"},
                      {"birthyear", "1990"}, {"fk_country", "0"}, {"zipcode", "3011"}, {"male", "0"},
                      {"location", "0"}, {"clientedition", "1"}, {"language", "en"}}));
}

TEST_F(AccountTest, ARegistrationTakenByTheServerBecomesTheProfilesLogin)
{
    Start("", false);
    OpenEmptyForm();
    Fill(GoodForm());
    Click("send");
    // The typed passwords are gone from the form once hashed.
    EXPECT_EQ(Form()->GetPassword(), L"");
    EXPECT_EQ(Form()->GetConfirmation(), L"");
    EXPECT_EQ(Form()->GetElementText("registration_password"), L"");
    ASSERT_TRUE(WaitForAnswer());
    EXPECT_EQ(TopDialog(), "messagebox");
    EXPECT_EQ(Shown("messagebox_message"), Text("message_register_ok"));
    EXPECT_TRUE(menu->GetRegistrationState()->IsSuccess());
    EXPECT_EQ(Login(), std::make_tuple(std::wstring(L"Cleo"), GameProfile::HashPasswordModified(L"snowfall").Std(),
                                       GameProfile::HashPassword(L"snowfall").Std()));
    // Gender 1 comes from the female radio, though the request sent it as male 0.
    EXPECT_EQ(profile->GetGender(), 1);
    EXPECT_TRUE(profile->IsRegistered());
    const std::string file = SavedProfiles();
    // The saved profiles hold the hash of the password but not its plain text.
    EXPECT_NE(file.find(GameProfile::HashPasswordModified(L"snowfall").Std()), std::string::npos);
    EXPECT_EQ(file.find("snowfall"), std::string::npos);
    FakeGameServer::Account account;
    ASSERT_TRUE(server.GetAccount("Cleo", account));
    EXPECT_EQ(account.pass, GameProfile::HashPasswordModified(L"snowfall").Std());
    // From the player options "okay" leads back there.
    Click("okay");
    EXPECT_STREQ(StateName(), "Du3.StateMenuOptionsPlayer");
}

TEST_F(AccountTest, ARefusedOrFailedRegistrationLeavesTheProfilesLogin)
{
    // Each row makes the server refuse or fail in its own way; the literal "Error 31" is what a
    // result code without a message of its own shows.
    const std::vector<AnswerRow> rows = {
        {"nickname taken", [](FakeGameServer& s) { s.AddAccount("Cleo", {}); }, "messagebox", "messagebox_message",
         L"", "message_register_nickname"},
        {"network", [](FakeGameServer& s) { s.QueueBehaviour(Behaviour::Garbage); }, "networkbox",
         "networkbox_message", L"", "message_network_error"},
        {"busy", [](FakeGameServer& s) { s.QueueBehaviour(Behaviour::Busy); }, "networkbox_retry",
         "networkbox_retry_message", L"", "message_network_retry"},
        {"an unknown result", [](FakeGameServer& s) { s.QueueCommandAnswer("register", {31, "", {}}); },
         "networkbox", "networkbox_message", L"Error 31", nullptr},
    };
    for (const AnswerRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts a fresh run; run.reset at the end of the loop ends the previous one.
        Start();
        // Taken before the script and the form, so any change the failed attempt makes to the
        // login shows.
        const auto before = Login();
        row.script(server);
        OpenEmptyForm();
        Fill(GoodForm());
        Click("send");
        ASSERT_TRUE(WaitForAnswer());
        EXPECT_EQ(TopDialog(), row.box);
        EXPECT_EQ(Shown(row.element), row.key ? Text(row.key) : row.shown);
        EXPECT_EQ(Login(), before);
        EXPECT_FALSE(profile->IsRegistered());
        // The file still holds the hash the profile started with.
        EXPECT_NE(SavedProfiles().find(kSecretHash.Std()), std::string::npos);
        // The box's button leaves the form as it was; "okay" goes nowhere after a failure.
        Click(std::string(row.box) == "messagebox" ? "okay" : "cancel");
        EXPECT_STREQ(StateName(), "Du3.StateMenuRegistration");
        EXPECT_EQ(TopDialog(), "registration");
        run.reset();
    }
}

TEST_F(AccountTest, RetrySendsTheSameRegistrationAgain)
{
    Start();
    // Only the first request meets the busy server; the retry is answered and ends in the message
    // box.
    server.QueueBehaviour(Behaviour::Busy);
    OpenEmptyForm();
    Fill(GoodForm());
    Click("send");
    ASSERT_TRUE(WaitForAnswer());
    ASSERT_EQ(TopDialog(), "networkbox_retry");
    Click("retry");
    EXPECT_EQ(TopDialog(), "networkbox");
    ASSERT_TRUE(WaitForAnswer());
    EXPECT_EQ(TopDialog(), "messagebox");
    ASSERT_EQ(server.Requests().size(), 2u);
    // The retried request carries the very same parameters, password hash included.
    EXPECT_EQ(server.Requests()[1].commands[0].parameters, server.Requests()[0].commands[0].parameters);
    // The taken retry leaves the new hash in the profile.
    EXPECT_EQ(std::get<1>(Login()), GameProfile::HashPasswordModified(L"snowfall").Std());
}

TEST_F(AccountTest, EachRefusedFieldIsNamedMarkedAndFocused)
{
    struct Row {
        int code;
        const char* message; // null: the server's message in the network box
        const char* label;
        const char* focus;   // null: the focus stays on the button pressed
    };
    // The table pairs each result code with the message, the label that turns red and the input
    // that gets the focus; rows with a null message show the server's own text instead.
    const Row rows[] = {
        {17, "message_register_nickname", "nickname", "registration_nickname"},
        {18, "message_register_password", "password", "registration_password"},
        {19, "message_register_email", "email", "registration_email"},
        {20, "message_register_name", "name", "registration_name"},
        {21, "message_register_surname", "surname", "registration_surname"},
        {22, "message_register_birthyear", "dayofbirth", "registration_birthyear"},
        {23, "message_register_country", "country", nullptr},
        {24, nullptr, nullptr, nullptr},
        {25, nullptr, nullptr, nullptr},
        {26, nullptr, nullptr, nullptr},
        {27, "message_register_zip", "city", "registration_zip"},
    };
    Start();
    OpenEmptyForm();
    // The form stays open across rows; Fill retypes every field, because Type empties each input
    // first.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        Fill(GoodForm());
        // The queued answer serves the next register command, with a text that names its code so
        // the network-box rows can be matched.
        server.QueueCommandAnswer("register", {row.code, "refused: code " + std::to_string(row.code), {}});
        Click("send");
        ASSERT_TRUE(WaitForAnswer());
        if (row.message) {
            EXPECT_EQ(TopDialog(), "messagebox");
            EXPECT_EQ(Shown("messagebox_message"), Text(row.message));
            const ColorRGBA red = LabelColour(row.label);
            // The marked label is drawn in this red: full red, 0.4 green and blue.
            EXPECT_FLOAT_EQ(red.r, 1.0f);
            EXPECT_FLOAT_EQ(red.g, 0.4f);
            EXPECT_FLOAT_EQ(red.b, 0.4f);
            ASSERT_NE(Form()->GetFokus(), nullptr);
            // With a null focus in the row, the button pressed, send, keeps it.
            EXPECT_EQ(Form()->GetFokus()->GetID(), row.focus ? row.focus : "send");
            Click("okay");
        } else {
            EXPECT_EQ(TopDialog(), "networkbox");
            EXPECT_EQ(Shown("networkbox_message"), L"refused: code " + std::to_wstring(row.code));
            Click("cancel");
        }
        EXPECT_EQ(TopDialog(), "registration");
        EXPECT_FALSE(profile->IsRegistered());
    }
}

TEST_F(AccountTest, ACancelledRegistrationChangesNothing)
{
    Start();
    // The trip through the options comes before the snapshot, so the later comparison covers only
    // what the cancelled registration could write.
    Click("options");
    Click("back");
    const std::string before = SavedProfiles();
    // A silent server does not answer, so the request stays open until the cancel below.
    server.QueueBehaviour(Behaviour::Silence);
    OpenEmptyForm();
    Fill(GoodForm());
    Click("send");
    // Waiting for the server to hold the request makes the cancel hit an open request rather than
    // one not yet sent.
    ASSERT_TRUE(server.WaitForRequests(1, 10000));
    Click("cancel");
    ASSERT_TRUE(WaitForAnswer());
    // One more frame, so anything the cancel would write shows before the file is compared.
    run->Frame();
    EXPECT_EQ(TopDialog(), "registration");
    EXPECT_EQ(SavedProfiles(), before);
    // The registration flag stays as Start left it.
    EXPECT_TRUE(profile->IsRegistered());
}

TEST_F(AccountTest, TheTermsPageThroughAndBackLeadsWhereTheyCameFrom)
{
    Start();
    Click("options");
    Click("player");
    Click("register");
    GuiDialog* terms = menu->GetRegistrationState()->GetDialog();
    ASSERT_NE(terms, nullptr);
    auto* text = static_cast<GuiText*>(terms->GetElementByID("agb", GuiText::TYPE));
    ASSERT_NE(text, nullptr);
    const int page = text->GetPageHeight(), lines = text->GetLineCount();
    ASSERT_GT(lines, page) << "the terms fill more than a page";
    // A page button is ghosted when there is nothing further to scroll in its direction.
    auto ghosted = [&](const char* id) { return terms->GetElementByID(id)->IsGhosted(); };
    EXPECT_TRUE(ghosted("page_up"));
    EXPECT_FALSE(ghosted("page_down"));
    ASSERT_NE(terms->GetFokus(), nullptr);
    EXPECT_EQ(terms->GetFokus()->GetID(), "accept");
    Click("page_down");
    // One page down moves the first shown line by exactly one page height.
    EXPECT_EQ(text->GetFirstLine(), page);
    EXPECT_FALSE(ghosted("page_up"));
    // Paging on until page_down is ghosted reaches the end: the last page then shows the final
    // line.
    while (!ghosted("page_down"))
        Click("page_down");
    EXPECT_GE(text->GetFirstLine() + page, lines);
    Click("page_up");
    EXPECT_FALSE(ghosted("page_down"));
    Click("back");
    EXPECT_STREQ(StateName(), "Du3.StateMenuOptionsPlayer");

    // From the login, "back" goes to the login, and after a registration "okay" goes on to the start.
    run.reset();
    Start("", false);
    Play("challenge");
    ASSERT_STREQ(StateName(), "Du3.StateMenuLogin");
    Click("register");
    Click("back");
    EXPECT_STREQ(StateName(), "Du3.StateMenuLogin");
    Click("register");
    Click("accept");
    Fill(GoodForm());
    Click("send");
    ASSERT_TRUE(WaitForAnswer());
    // Queued before okay, so a request the next state makes finds no answer while its name is
    // read.
    server.QueueBehaviour(Behaviour::Silence);
    Click("okay");
    EXPECT_STREQ(StateName(), "Du3.StateMenuStartTournament");
}

TEST_F(AccountTest, TheAccountDataFillTheFormAndGoBackAsNewData)
{
    AddAnna();
    Start();
    Click("options");
    Click("player");
    Click("edit");
    ASSERT_STREQ(StateName(), "Du3.StateMenuEditData");
    GuiDialog* login = menu->GetEditDataState()->GetDialog();
    EXPECT_EQ(login->GetElementText("nickname"), L"Anna");
    ASSERT_NE(login->GetFokus(), nullptr);
    EXPECT_EQ(login->GetFokus()->GetID(), "password");
    // A password of five characters is refused before anything is sent; the box's "okay" closes it.
    driver->Type(L"secre");
    Click("send");
    EXPECT_EQ(TopDialog(), "messagebox");
    EXPECT_EQ(Shown("messagebox_message"), Text("message_bad_password"));
    Click("okay");
    EXPECT_EQ(TopDialog(), "editdata");
    EXPECT_TRUE(server.Requests().empty());
    // The click refocuses the password after the box; typing appends to what it holds, giving
    // "secret".
    ASSERT_TRUE(driver->Click(login, "password"));
    driver->Type(L"t");
    Click("send");
    // The typed password is cleared as soon as it is sent.
    EXPECT_EQ(login->GetElementText("password"), L"");
    ASSERT_TRUE(WaitForAnswer());
    ASSERT_STREQ(StateName(), "Du3.StateMenuRegistration");
    const auto request = server.Requests().at(0);
    EXPECT_EQ(request.Field("nick"), "Anna");
    // The login goes out as the hash of "secret", kSecretHash, not as the typed text.
    EXPECT_EQ(request.Field("pass"), kSecretHash.Std());
    EXPECT_EQ(request.commands.at(0).name, "getregisterdata");
    EXPECT_TRUE(profile->IsRegistered());

    // The form: the nickname ghosted, the account's data, "1975-03-02" as "1975", "Okay" to send.
    ProfileRegistrationMenu* form = Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(TopDialog(), "registration");
    EXPECT_EQ(form->GetElementText("registration_nickname"), L"Anna");
    EXPECT_TRUE(form->GetElementByID("registration_nickname")->IsGhosted());
    // The account's "1975-03-02" reaches the form as the year alone.
    EXPECT_EQ(form->GetElementText("registration_birthyear"), L"1975");
    EXPECT_EQ(form->GetElementText("registration_email"), L"anna@example.org");
    EXPECT_EQ(form->GetElementText("registration_surname"), L"Muster");
    // The country shown is the text of key country2, matching fk_country 2 in the data sent back
    // later.
    EXPECT_EQ(form->GetElementText("registration_country"), Text("country2"));
    EXPECT_TRUE(form->IsSelected("registration_female"));
    EXPECT_EQ(form->GetElementText("dialog_send"), Text("dialog_okay"));

    // With the password left empty, the stored hash goes as "pass", on the session that logs in
    // with it; the profile's hashes stay.
    Type("registration_zip", L"8001");
    Click("send");
    EXPECT_EQ(Shown("networkbox_message"), Text("message_register_data"));
    ASSERT_TRUE(WaitForAnswer());
    EXPECT_EQ(TopDialog(), "messagebox");
    EXPECT_EQ(Shown("messagebox_message"), Text("message_register_data_ok"));
    const auto changed = server.Requests().at(1);
    EXPECT_EQ(changed.Field("pass"), kSecretHash.Std());
    EXPECT_EQ(changed.Field("nick"), "Anna");
    ASSERT_EQ(changed.commands.at(0).name, "setregisterdata");
    // With no new password typed, the command's pass is the stored hash.
    EXPECT_EQ(changed.commands[0].parameters,
              (Fields{{"email", "anna@example.org"}, {"firstname", "Anna"}, {"lastname", "Muster"},
                      {"birthyear", "1975"}, {"fk_country", "2"}, {"zipcode", "8001"}, {"male", "0"},
                      {"location", "1"}, {"pass", kSecretHash.Std()}}));
    // The profile keeps its hash, since no new password was typed.
    EXPECT_EQ(std::get<1>(Login()), kSecretHash.Std());
    FakeGameServer::Account account;
    ASSERT_TRUE(server.GetAccount("Anna", account));
    EXPECT_EQ(account.zip, "8001");
    // From the account data, "okay" returns to the player options.
    Click("okay");
    EXPECT_STREQ(StateName(), "Du3.StateMenuOptionsPlayer");
}

TEST_F(AccountTest, NewAccountDataWithANewPasswordComeIntoTheProfileOnlyWhenTaken)
{
    AddAnna();
    Start();
    OpenFilledForm();
    // Both fields are needed, or the form's mismatch check would stop the send.
    Type("registration_password", L"powder99");
    Type("registration_confirm", L"powder99");
    // Refused, then failing: the profile keeps its login, and "retry" connects with it again.
    server.QueueCommandAnswer("setregisterdata", {18, "", {}});
    Click("send");
    ASSERT_TRUE(WaitForAnswer());
    EXPECT_EQ(Shown("messagebox_message"), Text("message_register_password"));
    EXPECT_EQ(std::get<1>(Login()), kSecretHash.Std());
    // A refusal clears the registered flag while the login stays.
    EXPECT_FALSE(profile->IsRegistered());
    Click("okay");
    // Retyped after the refusal, as the form's passwords are cleared on each send.
    Type("registration_password", L"powder99");
    Type("registration_confirm", L"powder99");
    server.QueueBehaviour(Behaviour::Busy);
    Click("send");
    ASSERT_TRUE(WaitForAnswer());
    ASSERT_EQ(TopDialog(), "networkbox_retry");
    EXPECT_EQ(std::get<1>(Login()), kSecretHash.Std());
    Click("retry");
    ASSERT_TRUE(WaitForAnswer());
    EXPECT_EQ(TopDialog(), "messagebox");
    const auto requests = server.Requests();
    // Requests: the account data, the refused change, the busy one and its retry.
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 1; i < 4; ++i) {
        // Each change logs in with the old hash while carrying the new one in its command; the
        // profile takes the new login only after the change is taken.
        EXPECT_EQ(requests[i].Field("pass"), kSecretHash.Std()) << i;
        EXPECT_EQ(requests[i].commands.at(0).Get("pass"), GameProfile::HashPasswordModified(L"powder99").Std()) << i;
    }
    EXPECT_EQ(Login(), std::make_tuple(std::wstring(L"Anna"), GameProfile::HashPasswordModified(L"powder99").Std(),
                                       GameProfile::HashPassword(L"powder99").Std()));
    EXPECT_TRUE(profile->IsRegistered());
    EXPECT_NE(SavedProfiles().find(GameProfile::HashPasswordModified(L"powder99").Std()), std::string::npos);
}

TEST_F(AccountTest, AccountDataAnswersEndInTheirBoxes)
{
    // Each row makes fetching the account data fail; the failure leaves the edit-data state in
    // place and nothing marked as received.
    const std::vector<AnswerRow> rows = {
        {"seven columns",
         [](FakeGameServer& s) {
             // An answer with seven values is not taken as account data and ends in the network
             // error.
             s.QueueCommandAnswer("getregisterdata", {0, "", {"a@b.ch", "1", "Anna", "Muster", "1980", "41", "8000"}});
         },
         "networkbox", "networkbox_message", L"", "message_network_error"},
        {"wrong password", [](FakeGameServer& s) { s.QueueSessionStatus(5, "", ""); }, "networkbox",
         "networkbox_message", L"ERROR_WRONGPASSWORD", nullptr},
        {"busy", [](FakeGameServer& s) { s.QueueBehaviour(Behaviour::Busy); }, "networkbox_retry",
         "networkbox_retry_message", L"", "message_network_retry"},
        {"command failed", [](FakeGameServer& s) { s.QueueCommandAnswer("getregisterdata", {8, "", {}}); },
         "networkbox", "networkbox_message", L"ERROR_INTERNALERROR", nullptr},
    };
    for (const AnswerRow& row : rows) {
        SCOPED_TRACE(row.name);
        Start();
        row.script(server);
        Click("options");
        Click("player");
        Click("edit");
        driver->Type(L"secret");
        Click("send");
        ASSERT_TRUE(WaitForAnswer());
        EXPECT_STREQ(StateName(), "Du3.StateMenuEditData");
        EXPECT_EQ(TopDialog(), row.box);
        EXPECT_EQ(Shown(row.element), row.key ? Text(row.key) : row.shown);
        EXPECT_FALSE(profile->IsRegistered());
        EXPECT_FALSE(menu->GetEditDataState()->IsReceived());
        // The retry box is answered with retry, the others with cancel.
        Click(std::string(row.box) == "networkbox_retry" ? "retry" : "cancel");
        if (std::string(row.box) == "networkbox_retry") {
            // The same request again, with the login stored for the first one.
            ASSERT_TRUE(WaitForAnswer());
            const auto requests = server.Requests();
            EXPECT_EQ(requests.back().Field("pass"), kSecretHash.Std());
            EXPECT_EQ(requests.back().commands.at(0).name, "getregisterdata");
        }
        // Either dialog on top is accepted, as the rows end in different places.
        EXPECT_EQ(TopDialog() == "editdata" || TopDialog() == "networkbox", true) << TopDialog();
        run.reset();
    }
}

TEST_F(AccountTest, ACancelledAccountDataRequestLeavesTheProfileFile)
{
    Start();
    Click("options");
    Click("back");
    const std::string before = SavedProfiles();
    // A non-empty snapshot makes the comparison below meaningful.
    ASSERT_FALSE(before.empty());
    server.QueueBehaviour(Behaviour::Silence);
    Click("options");
    Click("player");
    Click("edit");
    driver->Type(L"secret");
    Click("send");
    // The cancel must meet a request the server already holds.
    ASSERT_TRUE(server.WaitForRequests(1, 10000));
    Click("cancel");
    ASSERT_TRUE(WaitForAnswer());
    run->Frame();
    // Cancelling leaves the account-data dialog, with no form opened.
    EXPECT_STREQ(StateName(), "Du3.StateMenuEditData");
    EXPECT_EQ(TopDialog(), "editdata");
    // Nothing of the cancelled request reaches the profile file.
    EXPECT_EQ(SavedProfiles(), before);
}

} // namespace
