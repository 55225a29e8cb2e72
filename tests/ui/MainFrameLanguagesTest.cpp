// The window in the technician's own language, chosen by LANGUAGE and LANG: its labels, buttons,
// boxes and reasons translated, while what files keep (the settings, the records) stays the
// English run's. And every language fits: a pseudo-language a third longer than English, every
// letter accented, fits each control and the window.

#include "support/GuiTest.h" // first: it chooses the modal hook of wxTEST_DIALOG

#include <locale.h> // NOLINT(modernize-deprecated-headers): newlocale and locale_t are POSIX's
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <wx/statbox.h>
#include <wx/translation.h>

#include "common/Texts.h"
#include "common/UserLanguage.h"
#include "languages/Languages.h"
#include "support/InLanguage.h"
#include "support/MainFrameAccess.h"
#include "support/TempDir.h"

namespace
{
const char* const kMissingPort = "/dev/tarvex-no-such-port";

// One row holds the environment that selects a language and the exact texts the window must then
// show. Adding a language means adding a row; the tests loop over the table.
struct Language
{
    const char* language; // LANGUAGE
    const char* locale;   // LANG
    const char* program;
    const char* exit;
    const char* threshold;
    const char* ready;
    const char* caption;
    const char* noPort;
    const char* connectFailed;
    // Only part of the reason is compared, starting inside the port's path, so the rest of the
    // translated sentence may change without breaking the test.
    const char* reasonPart;
};

const Language kLanguages[] = {
    {"de", "de_DE.UTF-8", "Programmieren", "Beenden", "Schwellenwert (0-500)",
     "Bereit zum Programmieren", "Tarvex - 5871-Fehler",
     "Bitte wählen Sie vor dem Programmieren einen Port.", "Verbindung zum Port nicht möglich!",
     "tarvex-no-such-port ist nicht vorhanden: Der Adapter wurde abgezogen"},
    {"zh_CN", "zh_CN.UTF-8", "编程", "退出", "阈值（0-500）", "就绪，可以编程",
     "Tarvex - 5871 错误", "编程前请先选择一个端口。", "无法连接到端口！",
     "tarvex-no-such-port 不存在：适配器已拔下"},
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that cannot be opened gives an empty string, not an error, so callers have to check
    // for emptiness where the file must exist.
    return text.str();
}

bool Exists(const std::string& path)
{
    struct stat node;
    return ::stat(path.c_str(), &node) == 0;
}

// Why the machine cannot show the language, or empty.
std::string MissingFor(const Language& language)
{
    // newlocale tries the locale without switching the process to it, so asking about one language
    // does not disturb the window or the other tests.
    const locale_t locale = ::newlocale(LC_ALL_MASK, language.locale, nullptr);
    if (locale == nullptr)
        return std::string("the locale ") + language.locale + " is not generated (localedef -i " +
               std::string(language.locale).substr(0, std::string(language.locale).find('.')) +
               " -f UTF-8 " + language.locale + ")";
    ::freelocale(locale);
    const std::string catalog = std::string(TARVEX_CATALOG_DIR) + "/" + language.language +
                                "/LC_MESSAGES/tarvex-programmer.mo";
    if (!Exists(catalog))
        return catalog + " was not built (msgfmt is missing: sh scripts/install-deps.sh run)";
    return {};
}

// Points the records at a folder of the fixture's own, so that a test can delete and read the
// records file without meeting those of other tests.
class WindowLanguages : public testing::Test
{
protected:
    void SetUp() override
    {
        // Constructing a string from a null pointer is undefined, hence the test for an unset
        // variable. The copy also stays valid when setenv replaces the value.
        m_runState = std::getenv("XDG_STATE_HOME") != nullptr ? std::getenv("XDG_STATE_HOME") : "";
        ::setenv("XDG_STATE_HOME", m_state.Path().c_str(), 1);
    }
    void TearDown() override { ::setenv("XDG_STATE_HOME", m_runState.c_str(), 1); }

    static void Press(FrameUnderTest& frame, int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        frame->GetEventHandler()->ProcessEvent(click);
    }

    // One Program on a port that is not there, then the settings stored: what the files keep.
    struct Kept
    {
        // cppcheck-suppress unusedStructMember ; compared by the tests
        std::string settings;
        // cppcheck-suppress unusedStructMember ; compared by the tests
        std::string record;
    };
    Kept ProgramOnAMissingPort(const std::string& caption, const std::string& message)
    {
        const std::string home = UseFreshConfigHome();
        const std::string records = m_state.Path() + "/tarvex-programmer/records.jsonl";
        // The file must hold one record only. The caller parses its whole content as a single JSON
        // value, and a second line would make that fail.
        std::remove(records.c_str());
        {
            // The inner block destroys the window before the files are read, so whatever it writes
            // on the way out is included.
            FrameUnderTest frame;
            const MainFrameAccess m = frame.Access();
            // Room for the longest language: the stored size is the same in each.
            frame->SetSize(40, 30, 900, 600);
            m.SetPorts({{kMissingPort, "none"}});
            m.PortCombo()->SetSelection(0);
            m.ThresholdCtrl()->SetValue("250");
            m.Sens12g()->SetValue(true);
            // The caption and message come from the caller because they are translated, whereas
            // the files read afterwards are expected to be the same in each language.
            wxTEST_DIALOG(Press(frame, MainFrame::ID_PROGRAM),
                          ExpectMessage(message, caption, wxOK | wxICON_ERROR));
            m.SaveSettings();
        }
        return {ReadFile(home + "/Tarvex Controls.conf"), ReadFile(records)};
    }

    TempDir m_state{"tarvex-window-languages"};
    std::string m_runState;
};

TEST_F(WindowLanguages, LabelsButtonsBoxesAndReasonsAreTranslated)
{
    int shown = 0;
    for (const Language& language : kLanguages)
    {
        const std::string missing = MissingFor(language);
        if (!missing.empty())
        {
            // The notice is printed by hand because GTEST_SKIP would leave the whole test and the
            // remaining languages would go unchecked. The test counts as skipped only when no
            // language could be shown.
            std::cout << "[ SKIPPED  ] " << language.language << ": " << missing << "\n";
            continue;
        }
        UseFreshConfigHome();
        // The language is set before the window is built, since the labels are expected in it from
        // the start. Being declared first, it is also undone last, after the window has gone.
        const InLanguage in(language.language, language.locale, TARVEX_CATALOG_DIR);
        FrameUnderTest frame;
        const MainFrameAccess m = frame.Access();
        EXPECT_EQ(language.program, m.ProgramButton()->GetLabel().utf8_string())
            << language.language;
        EXPECT_EQ(language.exit, m.ExitButton()->GetLabel().utf8_string()) << language.language;
        EXPECT_EQ(language.threshold, m.ThresholdLabel()->GetLabel().utf8_string())
            << language.language;
        EXPECT_EQ(language.ready, m.StatusBar()->GetStatusText(0).utf8_string())
            << language.language;

        m.ClearPorts();
        // The zero command reaches the port errors without a threshold having been typed. With the
        // list cleared it reports the missing selection; with the nonexistent port selected below,
        // it reports the failed connection.
        wxTEST_DIALOG(Press(frame, MainFrame::ID_ZERO),
                      ExpectMessage(language.noPort, language.caption, wxOK | wxICON_ERROR));

        m.SetPorts({{kMissingPort, "none"}});
        m.PortCombo()->SetSelection(0);
        std::string reason;
        wxTEST_DIALOG(Press(frame, MainFrame::ID_ZERO),
                      ExpectMessage(language.connectFailed, language.caption, wxOK | wxICON_ERROR,
                                    {}, [&reason](const std::string& text) { reason = text; }));
        // The reason is captured while the box is shown and searched here, so the failure message
        // can print the whole text.
        EXPECT_NE(std::string::npos, reason.find(language.reasonPart))
            << language.language << ": " << reason;
        ++shown;
    }
    if (shown == 0)
        GTEST_SKIP() << "no language can be shown on this machine";
}

// LANGUAGE names the language before the locale does, even under C.UTF-8 (a bare system's
// default); a locale named C keeps the window English, whatever LANGUAGE says.
TEST_F(WindowLanguages, LanguageComesBeforeTheLocale)
{
    struct Case
    {
        const char* language; // LANGUAGE
        const char* locale;   // LANG
        const char* program;  // the Program button
        const char* chosen;   // what UserLanguage() names
    };
    // In "fr:de" the first language is passed over and the second taken, ahead of the Chinese
    // locale. The last row expects an empty name from UserLanguage, which is how the English texts
    // built into the program are reported.
    const Case cases[] = {
        {"de", "C.UTF-8", "Programmieren", "de"},
        {"de", "zh_CN.UTF-8", "Programmieren", "de"},
        {"fr:de", "zh_CN.UTF-8", "Programmieren", "de"},
        {"zh_CN", "de_DE.UTF-8", "编程", "zh_CN"},
        {"de", "C", "Program", ""},
    };
    for (const Language& language : kLanguages)
    {
        const std::string missing = MissingFor(language);
        // The cases mix both languages, so if either is missing the whole test is skipped, unlike
        // the test above, which goes on with the other one.
        if (!missing.empty())
            GTEST_SKIP() << language.language << ": " << missing;
    }
    for (const Case& c : cases)
    {
        UseFreshConfigHome();
        const InLanguage in(c.language, c.locale, TARVEX_CATALOG_DIR);
        EXPECT_EQ(c.chosen, UserLanguage()) << c.language << " " << c.locale;
        FrameUnderTest frame;
        EXPECT_EQ(c.program, frame.Access().ProgramButton()->GetLabel().utf8_string())
            << "LANGUAGE=" << c.language << " LANG=" << c.locale;
    }
}

TEST_F(WindowLanguages, SettingsAndRecordsAreTheEnglishRunsWhateverTheLanguage)
{
    // This run comes before any language is set and serves as the reference for the others.
    const Kept english = ProgramOnAMissingPort("Tarvex - 5871 Error", "Unable to connect to port!");
    // Two empty files would compare as equal, so the reference has to have content before anything
    // is compared with it.
    ASSERT_FALSE(english.settings.empty());
    ASSERT_FALSE(english.record.empty());
    nlohmann::json englishRecord = nlohmann::json::parse(english.record);
    // Zero means that the reason starts with this text. A record without an error gives an empty
    // string, the search finds nothing, and the check fails as well.
    EXPECT_EQ(0u, englishRecord.value("error", "").find("/dev/tarvex-no-such-port is not there"))
        << english.record;
    // What differs between any two records: when, how long, and the random id.
    englishRecord.erase("time");
    englishRecord.erase("duration_ms");
    englishRecord.erase("id");

    int compared = 0;
    for (const Language& language : kLanguages)
    {
        const std::string missing = MissingFor(language);
        if (!missing.empty())
        {
            std::cout << "[ SKIPPED  ] " << language.language << ": " << missing << "\n";
            continue;
        }
        // Declared outside the block so that the result outlives the language setting and is
        // compared after that setting has been undone.
        Kept kept;
        {
            const InLanguage in(language.language, language.locale, TARVEX_CATALOG_DIR);
            kept = ProgramOnAMissingPort(language.caption, language.connectFailed);
        }
        EXPECT_EQ(english.settings, kept.settings) << language.language;
        nlohmann::json record = nlohmann::json::parse(kept.record);
        record.erase("time");
        record.erase("duration_ms");
        record.erase("id");
        // The JSON library keeps an object's keys sorted, so the dumps differ only if a field or
        // its value does, not because of the order in which fields were written.
        EXPECT_EQ(englishRecord.dump(), record.dump()) << language.language;
        ++compared;
    }
    if (compared == 0)
        GTEST_SKIP() << "no language can be shown on this machine";
}

// The label a control shows, without its mnemonic marks.
std::string Label(const wxControl& control)
{
    return control.GetLabelText().utf8_string();
}

TEST_F(WindowLanguages, APseudoLanguageAThirdLongerFitsEveryControlAndTheWindow)
{
    const std::string catalog = std::string(TARVEX_PSEUDO_CATALOG_DIR) +
                                "/en_XA/LC_MESSAGES/tarvex-programmer.mo";
    if (!Exists(catalog))
        GTEST_SKIP() << catalog << " was not built (msgen, msgfilter or msgfmt is missing)";
    UseFreshConfigHome();
    // wxTranslations::Set takes ownership, so this object is not deleted here; the call with null
    // at the end of the test destroys it.
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(TARVEX_PSEUDO_CATALOG_DIR);
    translations->SetLanguage("en_XA");
    // Without the catalog the window would stay English and its shorter labels would fit easily,
    // proving nothing. The button's text checked below confirms that the translation really
    // reached the window.
    ASSERT_TRUE(translations->AddCatalog("tarvex-programmer"));
    {
        FrameUnderTest frame;
        const MainFrameAccess m = frame.Access();
        ASSERT_EQ("Prõgràm~~~", m.ProgramButton()->GetLabel().utf8_string());

        const wxSize room = frame->GetClientSize();
        int checked = 0;
        std::vector<wxWindow*> windows(frame->GetChildren().begin(), frame->GetChildren().end());
        // The list grows while it is walked: each window appends its children, so controls nested
        // at any depth are reached. An index is used because push_back may move the elements and
        // would invalidate an iterator.
        for (std::size_t i = 0; i < windows.size(); ++i)
        {
            wxWindow* window = windows[i];
            for (wxWindow* child : window->GetChildren())
                windows.push_back(child);
            // The language's own casts: the toolkit's macro casts before it checks, which the
            // undefined-behaviour sanitizer rightly refuses.
            const bool labelled = dynamic_cast<wxStaticText*>(window) != nullptr ||
                                  dynamic_cast<wxButton*>(window) != nullptr ||
                                  dynamic_cast<wxRadioButton*>(window) != nullptr ||
                                  dynamic_cast<wxStaticBox*>(window) != nullptr;
            const wxControl* control = dynamic_cast<wxControl*>(window);
            if (!labelled || control == nullptr || Label(*control).empty())
                continue;
            // The text is measured in the control's own font and without borders or the radio
            // button's mark, so this is the least room the label needs.
            const wxSize needed = control->GetTextExtent(control->GetLabelText());
            EXPECT_LE(needed.x, control->GetSize().x) << Label(*control);
            EXPECT_LE(needed.y, control->GetSize().y) << Label(*control);
            // Inside the window, as the frame's own children are laid out.
            if (control->GetParent() == &*frame)
            {
                // A control's position is relative to its parent, so only direct children of the
                // frame can be compared with the frame's client width.
                EXPECT_LE(control->GetRect().GetRight(), room.x) << Label(*control);
            }
            ++checked;
        }
        // A minimum count keeps the test from passing when the walk finds no labelled controls at
        // all.
        EXPECT_GE(checked, 7); // the port's and the threshold's labels, the box, 2 radio, 3 buttons

        wxRect field;
        // The status text is drawn inside its field, not across the whole bar, so the field's
        // width is the limit.
        ASSERT_TRUE(m.StatusBar()->GetFieldRect(0, field));
        const wxString status = m.StatusBar()->GetStatusText(0);
        EXPECT_LE(m.StatusBar()->GetTextExtent(status).x, field.width) << status.utf8_string();
    }
    // Translations are shared by the whole process. They are reset after the block above has
    // destroyed the window, so that later tests do not start in the pseudo-language.
    SetTextTranslators(nullptr, nullptr);
    wxTranslations::Set(nullptr);
}
} // namespace
