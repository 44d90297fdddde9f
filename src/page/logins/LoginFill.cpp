/*
 * Writes a user name and password into the login form of the page a web view shows. The script
 * checks first and writes last: it compares the origin, wants exactly one visible, editable
 * password field, and resolves the form's action against the page, so "/session" passes and
 * another origin does not. Without a field marked as user name or of type email, it takes the last
 * text field before the password. fillLogin passes the values in and turns the script's answer
 * into one of three outcomes.
 */
#include "page/logins/LoginFill.hpp"

#include "foundation/GObjectHolder.hpp"
#include "services/AsyncReply.hpp"

#include <webkit/webkit.h>

namespace norvale {

// Only DOM functions of this world are used: a page script cannot reach
// them, and a form's named fields cannot shadow them.
const char* const loginFillScript = R"JS(
if (location.origin !== origin || location.protocol !== "https:") return false;

const getAttribute = Element.prototype.getAttribute;
const querySelectorAll = Document.prototype.querySelectorAll;
const formElements = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, "elements").get;
const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;

const isVisible = (field) => !field.disabled && !field.readOnly && field.getClientRects().length > 0;
const visibleInputs = (fields) =>
    Array.from(fields).filter((field) => field instanceof HTMLInputElement && isVisible(field));

const passwords = visibleInputs(querySelectorAll.call(document, "input")).filter((f) => f.type === "password");
if (passwords.length !== 1) return false;
const passwordField = passwords[0];
// A sign-up or change-password form.
if (passwordField.autocomplete === "new-password") return false;

const form = passwordField.form;
if (form) {
    const action = getAttribute.call(form, "action");
    let target;
    try {
        target = new URL(action ? action : location.href, location.href);
    } catch (error) {
        return false;
    }
    if (target.origin !== origin) return false;
}

const candidates = visibleInputs(form ? formElements.call(form) : querySelectorAll.call(document, "input"));
const isBeforePassword = (field) =>
    (field.compareDocumentPosition(passwordField) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
const usernameField =
    candidates.find((field) => field.autocomplete === "username") ||
    candidates.find((field) => field.type === "email") ||
    candidates.filter((field) => field.type === "text" && isBeforePassword(field)).pop();

const write = (field, value) => {
    setValue.call(field, value);
    field.dispatchEvent(new Event("input", { bubbles: true }));
    field.dispatchEvent(new Event("change", { bubbles: true }));
};
// The password first: an input handler of the page that navigates away
// cannot then catch a second secret on its way.
write(passwordField, password);
if (usernameField && usernameField.isConnected && location.origin === origin) write(usernameField, username);
return true;
)JS";

void fillLogin(WebKitWebView* webView, const std::string& origin, const BrowserLogin& login, GCancellable* cancellable,
               std::function<void(LoginFillOutcome)> completion) {
    // The dictionary's keys become the variable names inside the script, so "origin", "username"
    // and "password" must stay the same in both places.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "origin", g_variant_new_string(origin.c_str()));
    g_variant_dict_insert_value(&arguments, "username", g_variant_new_string(login.username.c_str()));
    g_variant_dict_insert_value(&arguments, "password", g_variant_new_string(login.password.c_str()));

    // The completion moves into the reply, where each path ends in a single call to it.
    auto [callback, data] = asyncReply([completion = std::move(completion)](GObject* source, GAsyncResult* result) {
        GErrorHolder error;
        GObjectHolder<JSCValue> value = GObjectHolder<JSCValue>::adopt(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
        // No value means the call itself did not succeed, for instance because it was cancelled or
        // the script threw; the error text goes along.
        if (!value) return completion({LoginFillOutcome::Result::failed, error.message()});
        // Every early exit of the script gives false, which becomes noUsableForm. The type is
        // tested first because jsc_value_to_boolean would turn other values, such as a non-empty
        // string, into true.
        const bool filled = jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
        completion({filled ? LoginFillOutcome::Result::filled : LoginFillOutcome::Result::noUsableForm, {}});
    });
    // The length -1 means the script ends at its terminating zero. g_variant_dict_end closes the
    // dictionary and hands over a floating value, so no reference is left to release here.
    webkit_web_view_call_async_javascript_function(webView, loginFillScript, -1, g_variant_dict_end(&arguments),
                                                   loginFillWorld, nullptr, cancellable, callback, data);
}

}  // namespace norvale
