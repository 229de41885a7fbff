/*
 * Generates shell scripts as text from the command-line definition, so that a new command or
 * option reaches completion without a change here. Small helpers collect the words (command names,
 * option spellings) and join them; Bash and PowerShell set them between fixed pieces of script.
 * Both scripts work alike: find the command among the words typed so far, offer the first words if
 * there is none, and otherwise that command's options. The words go into single quotes unescaped,
 * so names and spellings must hold neither quotes nor spaces.
 */
#include "cli/completion_script.h"

#include "cli/command_definition.h"

namespace cli {

namespace {

// Whether the option's value is a path, so that file names complete it.
bool TakesPath(const CLI::Option& option) {
  // Goes by the placeholder shown in help, so renaming PACKAGE or FOLDER in the definition also
  // changes what completes here.
  return option.get_type_name() == "PACKAGE" || option.get_type_name() == "FOLDER";
}

// The separator goes before each word but the first: "list" and "pack" with "|" give "list|pack",
// which is a pattern in a bash case.
std::string Joined(const std::vector<std::string>& words, const char* separator) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : separator) + word;
  return out;
}

// Holds help too, since Commands() lists it last.
std::vector<std::string> CommandNames(const CommandDefinition& definition) {
  std::vector<std::string> names;
  for (const CLI::App* command : definition.Commands()) names.push_back(command->get_name());
  return names;
}

// The program's own options, then the commands: what completes the first word.
std::vector<std::string> FirstWords(const CommandDefinition& definition) {
  std::vector<std::string> words = CommandNames(definition);
  for (const CLI::Option* option : CommandDefinition::VisibleOptions(definition.App())) {
    // The loop keeps the returned vector alive until it ends, so its strings can be moved out.
    for (std::string& name : OptionSpellings(*option)) words.push_back(std::move(name));
  }
  return words;
}

// Each spelling is a word of its own: an option with "-o" and "--output" adds two.
std::vector<std::string> OptionWords(const CLI::App& command) {
  std::vector<std::string> words;
  for (const CLI::Option* option : CommandDefinition::VisibleOptions(command)) {
    for (std::string& name : OptionSpellings(*option)) words.push_back(std::move(name));
  }
  return words;
}

// In the script, the loop looks at the words before the cursor and stops at the first command
// name, so a later operand that happens to be called "list" does not change the command. With no
// command found, the '' branch offers the first words.
std::string Bash(const CommandDefinition& definition) {
  const std::vector<std::string> commands = CommandNames(definition);
  std::string script =
      "# bash completion for ferrobox-cli; made by ferrobox-cli --completion bash\n"
      "_ferrobox_cli() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command= i\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    case ${COMP_WORDS[i]} in\n"
      "      " +
      Joined(commands, "|") +
      ") command=${COMP_WORDS[i]}; break ;;\n"
      "    esac\n"
      "  done\n"
      "  local options=\n"
      "  case $command in\n"
      "    '') COMPREPLY=($(compgen -W '" +
      Joined(FirstWords(definition), " ") +
      "' -- \"$cur\")); return ;;\n"
      "    help) COMPREPLY=($(compgen -W '" +
      Joined(commands, " ") + "' -- \"$cur\")); return ;;\n";
  for (const CLI::App* command : definition.Commands()) {
    // help has its own branch above, which offers command names; bash takes the first branch that
    // matches, so a second one would never run.
    if (command->get_name() == "help") continue;
    script += "    " + command->get_name() + ")\n      options='" +
              Joined(OptionWords(*command), " ") + "'\n      case $prev in\n";
    for (const CLI::Option* option : CommandDefinition::VisibleOptions(*command)) {
      // A flag takes no value, so the word after it completes as if the flag were not there.
      if (option->get_expected_max() == 0) continue;
      // Becomes, for example, "-o|--output)": the word after either spelling is the option's
      // value. It completes from file names if it is a path; otherwise the function returns with
      // nothing to offer.
      script += "        " + Joined(OptionSpellings(*option), "|") +
                (TakesPath(*option) ? ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
                                    : ") return ;;\n");
    }
    script += "      esac ;;\n";
  }
  // Reached when the previous word asks for no value: a word starting with "-" completes from the
  // command's options, another one from file names.
  script +=
      "  esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "  else\n"
      "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "  fi\n"
      "}\n"
      "complete -o filenames -F _ferrobox_cli ferrobox-cli\n";
  return script;
}

std::string PowerShellList(const std::vector<std::string>& words) {
  return "@('" + Joined(words, "', '") + "')";
}

std::string PowerShell(const CommandDefinition& definition) {
  std::string script =
      "# PowerShell completion for ferrobox-cli; made by ferrobox-cli --completion powershell.\n"
      "# Load it from $PROFILE. Paths complete as PowerShell completes them.\n"
      "Register-ArgumentCompleter -Native -CommandName 'ferrobox-cli', 'ferrobox-cli.exe' "
      "-ScriptBlock {\n"
      "  param($wordToComplete, $commandAst, $cursorPosition)\n"
      "  $options = @{\n";
  // help needs its key here as well, because the script recognises a command by this table's keys;
  // its list is not read, as the help branch comes before the one for options.
  for (const CLI::App* command : definition.Commands()) {
    script += "    '" + command->get_name() + "' = " + PowerShellList(OptionWords(*command)) + "\n";
  }
  // The word being completed is left out of $words, so a command name still being typed does not
  // count as the command and the first words are offered for it.
  script +=
      "  }\n"
      "  $words = @($commandAst.CommandElements | Select-Object -Skip 1 |\n"
      "    ForEach-Object { $_.ToString() } | Where-Object { $_ -ne $wordToComplete })\n"
      "  $command = $words | Where-Object { $options.ContainsKey($_) } | Select-Object -First 1\n"
      "  if (-not $command) { $candidates = " +
      PowerShellList(FirstWords(definition)) +
      " }\n"
      "  elseif ($command -eq 'help') { $candidates = " +
      PowerShellList(CommandNames(definition)) +
      " }\n"
      "  elseif ($wordToComplete -like '-*') { $candidates = $options[$command] }\n"
      "  else { return }\n"
      "  $candidates | Where-Object { $_ -like \"$wordToComplete*\" } | ForEach-Object {\n"
      "    [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)\n"
      "  }\n"
      "}\n";
  return script;
}

}  // namespace

// A shell other than "powershell" and "zsh" gets the bash script.
std::string CompletionScript(const CommandDefinition& definition, const std::string& shell) {
  if (shell == "powershell") return PowerShell(definition);
  // The #compdef line has to stay first: zsh's compinit looks there for the command that the file
  // completes.
  if (shell == "zsh") {
    // zsh runs the bash function through its own bash-completion layer.
    return "#compdef ferrobox-cli\n# zsh completion for ferrobox-cli; made by ferrobox-cli "
           "--completion zsh\nautoload -U +X bashcompinit && bashcompinit\n" +
           Bash(definition);
  }
  return Bash(definition);
}

}  // namespace cli
