// The command line's English words for what the catalogue decides: why a file starts unticked,
// the keyword scripts read for it, and why a name was left out of the walk.
#ifndef FERROBOX_CLI_CONSOLE_TEXTS_H_
#define FERROBOX_CLI_CONSOLE_TEXTS_H_

#include <string>

#include "catalogue/recursive_find.h"
#include "catalogue/secret_scan.h"
#include "catalogue/starting_tick.h"
#include "packaging/shipped_secrets.h"

namespace cli {

// Short text, e.g. "build artefact: Debug", ".ferroboxignore line 3"; empty for kNone.
std::string ReasonTextForConsole(const catalogue::TickReason& reason);

// A stable keyword: "build-artefact", "ignore-file", "earlier-package", "secret", "host-name",
// "outside-link"; empty for kNone.
std::string ReasonKeyword(const catalogue::TickReason& reason);

// Why the walk left a name out, e.g. "name holds a backslash".
const char* SkipReasonText(catalogue::SkipReason reason);

// What a credential found in a file's content is, e.g. "GitHub token".
const char* CredentialKindText(catalogue::CredentialKind kind);

// A check's finding: "\"top/web/app.js\": line 3: GitHub token (github-token)".
std::string SecretFindingText(const packaging::ShippedSecret& found);

// A stable keyword for it, for scripts: "pem-private-key", "github-token", "url-password".
const char* CredentialKeyword(catalogue::CredentialKind kind);

}  // namespace cli

#endif  // FERROBOX_CLI_CONSOLE_TEXTS_H_
