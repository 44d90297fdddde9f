/*
 * Builds each dialog as a pair: a SheetAlert that says what to show, and an answer function that
 * turns the PageDialogReply into the value the page's completion takes. Nothing is shown here; a
 * builder returns the dialog for the queue to run. The two halves depend on each other: the order
 * of the buttons decides which response means yes, and the order of the fields decides which text
 * is which. SignInAttempts stands apart and counts how often a sign-in sheet was allowed.
 */
#include "page/dialogs/PageDialogs.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/UnicodeText.hpp"

namespace norvale {

namespace {

std::string doneText() { return localizedText("Done", "Tamam"); }
std::string cancelText() { return localizedText("Cancel", "İptal"); }

// The page's own text goes into informativeText, cut to length, while the heading holds the host
// alone, so a page's message cannot pose as the heading.
SheetAlert scriptAlert(const std::string& host, const std::string& message, std::vector<std::string> buttons) {
    SheetAlert alert;
    alert.message = host;
    alert.informativeText = firstCharacters(message, maximumScriptMessageCharacters);
    alert.buttons = std::move(buttons);
    return alert;
}

// Sets the buttons and the check box for both kinds of permission sheet, replacing buttons already
// in `alert`. "Allow" must stay first, since choseFirstButton() is read as grant.
PageDialog permissionDialog(SheetAlert alert, RememberOffer offer,
                            std::function<void(MediaDecision, RememberChoice)> done) {
    alert.buttons = {localizedText("Allow", "İzin Ver"), localizedText("Deny", "Reddet")};
    if (offer == RememberOffer::offered) alert.checkBox = localizedText("Remember on this site", "Bu sitede hatırla");
    return {std::move(alert), [done = std::move(done), offer](const PageDialogReply& reply) {
                // Remembering needs a real choice: "Deny" with the box ticked gives deny and
                // remember, while an abort with the box ticked gives deny and askAgain.
                const bool remember = offer == RememberOffer::offered && reply.checkBoxOn &&
                                      reply.response != sheetresponse::abort;
                done(reply.choseFirstButton() ? MediaDecision::grant : MediaDecision::deny,
                     remember ? RememberChoice::remember : RememberChoice::askAgain);
            }};
}

}  // namespace

// The reply is ignored, so an aborted alert lets the page go on just as "Done" does.
PageDialog scriptAlertDialog(const std::string& host, const std::string& message, std::function<void()> done) {
    return {scriptAlert(host, message, {doneText()}), [done = std::move(done)](const PageDialogReply&) { done(); }};
}

PageDialog scriptConfirmDialog(const std::string& host, const std::string& message,
                               std::function<void(bool)> done) {
    return {scriptAlert(host, message, {doneText(), cancelText()}),
            [done = std::move(done)](const PageDialogReply& reply) { done(reply.choseFirstButton()); }};
}

PageDialog scriptPromptDialog(const std::string& host, const std::string& message,
                              const std::optional<std::string>& defaultText,
                              std::function<void(std::optional<std::string>)> done) {
    SheetAlert alert = scriptAlert(host, message, {doneText(), cancelText()});
    alert.fields.push_back({SheetTextField::Kind::plain, defaultText.value_or(""), ""});
    return {std::move(alert), [done = std::move(done)](const PageDialogReply& reply) {
                // "Done" on an emptied field gives "", which differs from none. A reply without
                // field texts gives none even after "Done".
                if (reply.choseFirstButton() && !reply.fieldTexts.empty()) return done(reply.fieldTexts.front());
                done(std::nullopt);
            }};
}

PageDialog resendFormDialog(std::function<void(bool)> done) {
    SheetAlert alert;
    alert.message = localizedText("Send the form again?", "Form yeniden gönderilsin mi?");
    alert.informativeText = localizedText(
        "This page is the answer to a form. Sending the form again may repeat what it did, such as a purchase.",
        "Bu sayfa bir formun yanıtıdır. Formu yeniden göndermek, satın alma gibi yaptığı işi yineleyebilir.");
    alert.buttons = {cancelText(), localizedText("Send", "Gönder")};
    // "Cancel" is the first button of this sheet, so the close response is the one that does not
    // send.
    alert.closeResponse = sheetresponse::firstButton;
    return {std::move(alert), [done = std::move(done)](const PageDialogReply& reply) {
                // "Send" is the second button; "Cancel" and an abort both give false.
                done(reply.response == sheetresponse::secondButton);
            }};
}

std::string signInInformativeText(const std::optional<std::string>& realm) {
    if (realm && !realm->empty()) return "Alan: " + firstCharacters(*realm, maximumRealmCharacters);
    return localizedText("Enter your user name and password.", "Kullanıcı adı ve şifrenizi girin.");
}

PageDialog signInDialog(const std::string& host, const std::optional<std::string>& realm,
                        std::function<void(std::optional<SignInCredential>)> done) {
    SheetAlert alert;
    alert.message = authenticationPrompt(host);
    alert.informativeText = signInInformativeText(realm);
    alert.fields = {{SheetTextField::Kind::plain, "", localizedText("User name", "Kullanıcı adı")},
                    {SheetTextField::Kind::secret, "", localizedText("Password", "Şifre")}};
    alert.buttons = {localizedText("Sign In", "Giriş Yap"), cancelText()};
    return {std::move(alert), [done = std::move(done)](const PageDialogReply& reply) {
                // Index 0 is the user name and 1 the password, following the order of alert.fields
                // above. Empty texts are passed on as typed.
                if (reply.choseFirstButton() && reply.fieldTexts.size() == 2)
                    return done(SignInCredential{reply.fieldTexts[0], reply.fieldTexts[1]});
                done(std::nullopt);
            }};
}

PageDialog capturePermissionDialog(const std::string& host, CaptureType type, RememberOffer offer,
                                   std::function<void(MediaDecision, RememberChoice)> done) {
    SheetAlert alert;
    alert.message = devicePermissionPrompt(host, captureDeviceWords(type));
    alert.informativeText =
        localizedText("The permission is granted to this site. You can take it back from the site data panel.",
                      "İzin bu siteye verilir. Site verisi panelinden geri alabilirsiniz.");
    return permissionDialog(std::move(alert), offer, std::move(done));
}

PageDialog locationPermissionDialog(const std::string& site, RememberOffer offer,
                                    std::function<void(MediaDecision, RememberChoice)> done) {
    SheetAlert alert;
    alert.message = locationPermissionPrompt(site);
    alert.informativeText = localizedText("The system may also ask for location access.",
                                          "Sistem ayrıca konum erişimi izni isteyebilir.");
    return permissionDialog(std::move(alert), offer, std::move(done));
}

// A first attempt and its retries count 1, 2, 3 and give true; the fourth call gives false and
// leaves the count at 3. A retry for a space that is not held starts from 0.
bool SignInAttempts::mayAsk(const std::string& protectionSpace, Attempt attempt) {
    if (attempt == Attempt::first) asked_.erase(protectionSpace);
    // Must run before the lookup below, which inserts a new space. With 64 held, a new one drops
    // all counts, so the map stays within its limit and the other spaces start over.
    if (!asked_.count(protectionSpace) && asked_.size() >= maximumSpaces) asked_.clear();
    int& asked = asked_[protectionSpace];
    if (asked >= maximumAttempts) return false;
    ++asked;
    return true;
}

}  // namespace norvale
