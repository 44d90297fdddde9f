// The About section: the brand mark, who made the browser and which version
// runs, and the update checker's controls.

#include "foundation/Appearance.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/visual/BrandMotif.hpp"
#include "foundation/visual/EmptyBrowserSurface.hpp"
#include "foundation/visual/Raster.hpp"
#include "panels/PanelText.hpp"
#include "panels/settings/BrowserSettingsPanel.hpp"
#include "panels/settings/SettingsTimes.hpp"

#include <pangomm/attrlist.h>

#include <cmath>

namespace norvale {

namespace {

constexpr int aboutSpacing = 22;

// The maker's own lines, the same in every language.
constexpr const char* makerName = "TOVEL";
constexpr const char* makerAddress = "tovel.tr";
constexpr const char* signatureLine = "A quiet window onto the open web.";

// The fields are named after the appearance they are shown in, so each mark has the opposite tone.
// Both stay empty when the logo or its mask could not be made.
struct LogoTextures {
    Glib::RefPtr<Gdk::Texture> light;  // black mark
    Glib::RefPtr<Gdk::Texture> dark;   // white mark
};

// Drawn once per process: the mark is opaque where the drawing is dark, so
// its light inner line stays clear in both tints.
const LogoTextures& logoTextures() {
    // The static is filled on the first call and kept until the process ends. That holds for an
    // empty result too: a logo that failed to load is not tried again.
    static const LogoTextures textures = [] {
        LogoTextures made;
        const auto logo = logoImage();
        if (!logo) return made;
        // The smaller ratio makes the drawing fit the frame in both directions without distortion.
        // A 200 by 100 drawing in a frame of 100 by 80 gives min(0.5, 0.8) = 0.5, so the mark
        // becomes 100 by 50.
        const double scale = std::min(AboutLogo::frameWidth / logo->width, AboutLogo::frameHeight / logo->height);
        const int width = static_cast<int>(std::lround(logo->width * scale));
        const int height = static_cast<int>(std::lround(logo->height * scale));
        // One mask serves both tints, so the drawing is rasterised once and only the colour
        // differs between the two textures.
        const auto mask = rasteriseMask(logo->drawing, width, height, logoCoverage);
        if (!mask) return made;
        made.light = tintedTexture(*mask, Gdk::RGBA(0, 0, 0, 1));
        made.dark = tintedTexture(*mask, Gdk::RGBA(1, 1, 1, 1));
        return made;
    }();
    return textures;
}

Gtk::Label* centredLine(const std::string& text, AppTypography::Style style) {
    auto* label = plainLabel(text, style);
    label->set_halign(Gtk::Align::CENTER);
    // Alignment places the label itself in the middle; justification centres the lines inside it
    // once the text wraps. Both are needed.
    label->set_justify(Gtk::Justification::CENTER);
    label->set_wrap(true);
    return label;
}

}  // namespace

AboutLogo::AboutLogo() {
    set_can_shrink(false);
    set_halign(Gtk::Align::CENTER);
    set_margin_top(10);
    add_css_class("about-logo");
    // Gives the picture a mark at once; the updater that buildAbout registers corrects it when the
    // dark appearance is applied.
    setDark(false);
    // A picture has no text of its own, so assistive technology needs this label. The -1 ends the
    // variable argument list and must stay last.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   localizedText("The Tovel mark", "Tovel işareti").c_str(), -1);
}

void AboutLogo::setDark(bool dark) {
    // Updaters may call this on each refresh, so an unchanged appearance returns early. shown_
    // lets the very first call through, whatever value dark_ starts with.
    if (shown_ && dark == dark_) return;
    shown_ = true;
    dark_ = dark;
    const auto& textures = logoTextures();
    set_paintable(dark ? textures.dark : textures.light);
}

// Fixed widgets are built here once. Whatever can change later goes into updaters_ as a closure
// that reads the current state and writes it into the widgets. The closures hold plain widget
// pointers, so they must not run after the widgets of `body` are gone.
void BrowserSettingsPanel::buildAbout(Gtk::Box& body) {
    body.set_spacing(aboutSpacing);
    body.set_halign(Gtk::Align::FILL);

    auto* logo = Gtk::make_managed<AboutLogo>();
    body.append(*logo);
    updaters_.push_back([logo] { logo->setDark(appliedAppearance() == AppAppearance::dark); });

    auto* identity = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    identity->set_halign(Gtk::Align::CENTER);
    auto* name = centredLine(makerName, AppTypography::rowLabel);
    auto attributes = Pango::AttrList();
    // Pango counts letter spacing in units of PANGO_SCALE, which is 1024: 1.2 * 1024 = 1228.8,
    // rounded to 1229.
    auto tracking = Pango::Attribute::create_attr_letter_spacing(static_cast<int>(std::lround(1.2 * PANGO_SCALE)));
    attributes.insert(tracking);
    name->set_attributes(attributes);
    identity->append(*name);
    // Without a known version the line is left out rather than shown empty.
    if (about_.version) identity->append(*centredLine(versionLine(*about_.version), AppTypography::secondary));
    identity->append(*centredLine(makerAddress, AppTypography::secondary));
    body.append(*identity);

    auto* updates = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    updates->set_halign(Gtk::Align::FILL);
    updates->append(*plainLabel(localizedText("Software Updates", "Yazılım Güncellemeleri"), AppTypography::rowLabel));
    const std::shared_ptr<SettingsUpdates> updater = about_.updates;
    // A missing updater counts as not configured. The value is fixed for this build of the block
    // and decides which of the two branches below is laid out.
    const bool configured = updater && updater->isConfigured();
    if (updater)
        // The checker is set up once the window is on screen: a panel opened
        // before that builds the block again.
        updaters_.push_back([this, updater, configured] {
            // Compares the present state with the one the block was laid out for. Only a
            // difference marks the texts stale and asks for a refresh, so an unchanged state does
            // not cause repeated requests.
            if (updater->isConfigured() == configured) return;
            textsStale_ = true;
            refresher_.request();
        });
    if (!configured) {
        updates->append(*note(localizedText("Software updates are not configured for this build.",
                                            "Bu sürüm için yazılım güncellemeleri yapılandırılmamış.")));
    } else {
        // The callbacks hold the shared pointer by value, so the updater lives at least as long as
        // the rows that call it.
        updates->append(*switchRow(
            localizedText("Automatically check for updates", "Güncellemeleri otomatik kontrol et"),
            [updater] { return updater->automaticallyChecksForUpdates(); },
            [updater](bool on) { updater->setAutomaticallyChecksForUpdates(on); }));
        updates->append(*switchRow(
            localizedText("Automatically download and install updates", "Güncellemeleri otomatik indir ve yükle"),
            [updater] { return updater->automaticallyDownloadsUpdates(); },
            [updater](bool on) { updater->setAutomaticallyDownloadsUpdates(on); },
            [updater] { return updater->offersAutomaticDownload(); }));
        updates->append(*note(localizedText(
            "Norvale checks a signed feed and tells you about a newer version; it downloads and installs nothing.",
            "Norvale imzalı bir kaynağı denetler ve yeni bir sürümü bildirir; hiçbir şey indirip yüklemez.")));

        auto* lastChecked = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        lastChecked->append(*plainLabel(localizedText("Last checked", "Son kontrol"), AppTypography::caption));
        auto* date = plainLabel("", AppTypography::caption);
        auto* time = plainLabel("", AppTypography::caption);
        lastChecked->append(*date);
        lastChecked->append(*time);
        updates->append(*lastChecked);
        // The whole line is hidden until a check has taken place. The early return keeps an empty
        // date from being read; the labels then keep their old text, which nobody sees.
        updaters_.push_back([lastChecked, date, time, updater] {
            const auto when = updater->lastUpdateCheckDate();
            lastChecked->set_visible(when.has_value());
            if (!when) return;
            // The language is read on each run, so the date and time are written in the one in use
            // at that moment.
            const auto texts = dateAndTimeTexts(*when, LanguageCenter::shared().language());
            setPlainText(*date, texts.date);
            setPlainText(*time, texts.time);
        });

        auto* check = chip(localizedText("Check for Updates…", "Güncellemeleri Kontrol Et…"), [updater] {
            // Asked again at the click, because the answer may have changed since the button's
            // sensitivity was last updated.
            if (updater->canCheckForUpdates()) updater->checkForUpdates();
        });
        updates->append(*check);
        updaters_.push_back([check, updater] { check->set_sensitive(updater->canCheckForUpdates()); });
    }
    body.append(*updates);

    auto* signature = centredLine(signatureLine, AppTypography::secondary);
    signature->set_margin_top(4);
    body.append(*signature);

    // The count comes first because at() throws for a missing key. The second test leaves out an
    // entry that exists but holds no image.
    if (brandMotifImages().count(BrandMotif::about) && brandMotifImages().at(BrandMotif::about)) {
        auto* motif = Gtk::make_managed<BrandMotifView>(BrandMotif::about, "circle", 44, AppTypography::motifSymbolFont);
        motif->set_halign(Gtk::Align::CENTER);
        motif->set_margin_top(6);
        // The motif is decoration only, so it is hidden from assistive technology. As above, -1
        // closes the argument list.
        gtk_accessible_update_state(GTK_ACCESSIBLE(motif->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        body.append(*motif);
    }
}

}  // namespace norvale
