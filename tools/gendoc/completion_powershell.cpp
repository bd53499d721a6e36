/*
 * Writes the PowerShell completion script as text: a fixed opening, a $commands table, a $choices
 * table and the fixed body in kMain. Both tables are built from the command tree and keyed by
 * command path, $choices with the flag spelling added. When the script runs, the body walks the
 * typed words through $commands to find the current command, then offers flag values, flags or
 * subcommands. The walk starts at 'quarn', so the tree needs a command with that path.
 */
#include <fmt/format.h>

#include "base/text.h"
#include "completion.h"

namespace quarn::gendoc {

namespace {

// PowerShell ends a single-quoted string at any of its single quotation
// marks, the typographic ones too; each is doubled.
std::string psQuoted(std::string_view text) {
  std::string out = "'";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      // A newline becomes a space, which keeps each quoted text on one line of the script.
      out += ' ';
      continue;
    }
    if (text[i] == '\'') {
      out += "''";
      continue;
    }
    // U+2018 to U+201B, in UTF-8 E2 80 98 to E2 80 9B.
    std::string_view rest = text.substr(i);
    // The length test comes first because rest[2] is read next. The casts matter where char is
    // signed, as bytes from 0x80 up would compare as negative numbers.
    if (rest.size() >= 3 && rest.substr(0, 2) == "\xE2\x80" &&
        static_cast<unsigned char>(rest[2]) >= 0x98 &&
        static_cast<unsigned char>(rest[2]) <= 0x9B) {
      out += rest.substr(0, 3);
      out += rest.substr(0, 3);
      // Together with the loop's own step this passes all three bytes of the mark.
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out + "'";
}

std::string pair(std::string_view name, std::string_view help) {
  // Empty help falls back to the name, because PowerShell's CompletionResult rejects an empty
  // tooltip: a flag --app without help gives @('--app', '--app').
  return "@(" + psQuoted(name) + ", " + psQuoted(help.empty() ? name : help) + ")";
}

std::string list(const std::vector<std::string>& items) {
  return items.empty() ? "@()" : "@(" + join(items, ", ") + ")";
}

// @(@(a, b)) would be the inner array itself; the comma keeps one pair a
// list of one pair.
std::string pairList(const std::vector<std::string>& pairs) {
  // If a lone pair were flattened, $_[0] in the script would be the first character of a string
  // instead of the name.
  return pairs.size() == 1 ? "@(," + pairs.front() + ")" : list(pairs);
}

std::string entry(const CommandDoc& cmd) {
  std::vector<std::string> subcommands, flags, valueFlags;
  for (const SubcommandDoc& sub : cmd.subcommands)
    subcommands.push_back(pair(sub.name, sub.shortHelp));
  // Inherited flags are listed with the command's own, so the script looks in one entry and never
  // has to climb to a parent.
  for (const auto* set : {&cmd.flags, &cmd.inherited}) {
    for (const FlagDoc& f : *set) {
      for (const std::string& s : spellings(f)) {
        flags.push_back(pair(s, f.usage));
        // Each spelling is listed, since the script compares words as typed. A flag that takes no
        // value must stay out, or the walk would skip the word after it.
        if (f.takesValue()) valueFlags.push_back(psQuoted(s));
      }
    }
  }
  // Doubled braces are fmt's escape for single ones, so @{{ is written as @{.
  return fmt::format(
      "        {} = @{{\n            Subcommands = {}\n            Flags = {}\n"
      "            ValueFlags = {}\n        }}\n",
      psQuoted(cmd.path), pairList(subcommands), pairList(flags), list(valueFlags));
}

std::string choices(const std::vector<CommandDoc>& tree) {
  std::string out;
  for (const CommandDoc& cmd : tree) {
    for (const auto* set : {&cmd.flags, &cmd.inherited}) {
      for (const FlagDoc& f : *set) {
        // A flag without choices gets no key; its lookup in the script then yields nothing to
        // offer.
        if (f.choices.empty()) continue;
        std::vector<std::string> values;
        for (const std::string& v : f.choices)
          values.push_back(psQuoted(v));
        // A flag --mode with the short form -m on "quarn run" gives two keys, 'quarn run --mode'
        // and 'quarn run -m', with the same values.
        for (const std::string& s : spellings(f))
          out += "        " + psQuoted(cmd.path + " " + s) + " = " + list(values) + "\n";
      }
    }
  }
  return out;
}

// Begins by closing the $choices table, so it must directly follow the output of choices(). It is
// appended without fmt, hence the single braces. For "quarn --app web dep", where --app takes a
// value, the walk drops "dep" as the word being completed, skips "web" as the value and stays at
// 'quarn', whose subcommands are then matched against "dep". A word such as --app=web carries its
// own value, so nothing after it is skipped. When the value in such a word is completed, $prefix
// puts "--app=" back, because the result replaces the whole word.
constexpr std::string_view kMain = R"(    }

    $words = @($commandAst.CommandElements |
        Where-Object { $_.Extent.StartOffset -lt $cursorPosition } |
        ForEach-Object { $_.Extent.Text })
    # The word under the cursor is completed, not walked.
    if ($wordToComplete -ne '' -and $words.Count -gt 0) {
        $words = @($words | Select-Object -SkipLast 1)
    }

    $path = 'quarn'
    $argument = $false
    $skip = $false
    for ($i = 1; $i -lt $words.Count; $i++) {
        $word = $words[$i]
        if ($skip) { $skip = $false; continue }
        if ($word -like '-*=*') { continue }
        if ($word.StartsWith('-')) {
            if ($commands[$path].ValueFlags -ccontains $word) { $skip = $true }
            continue
        }
        $named = $null
        if (-not $argument) {
            $named = $commands[$path].Subcommands | Where-Object { $_[0] -ceq $word }
        }
        # After an argument no subcommand can follow.
        if ($named) { $path = "$path $word" } else { $argument = $true }
    }
    $entry = $commands[$path]

    $flag = $null
    $prefix = ''
    $current = $wordToComplete
    if ($current -like '-*=*') {
        $flag = $current.Substring(0, $current.IndexOf('='))
        $prefix = "$flag="
        $current = $current.Substring($flag.Length + 1)
    } elseif ($words.Count -gt 1 -and $entry.ValueFlags -ccontains $words[-1]) {
        $flag = $words[-1]
    }
    $ignoreCase = [System.StringComparison]::OrdinalIgnoreCase
    if ($flag) {
        # Nothing offered here lets PowerShell complete file names instead.
        foreach ($value in $choices["$path $flag"]) {
            if ($value.StartsWith($current, $ignoreCase)) {
                [System.Management.Automation.CompletionResult]::new(
                    "$prefix$value", $value, 'ParameterValue', $value)
            }
        }
        return
    }
    if ($current.StartsWith('-')) {
        foreach ($f in $entry.Flags) {
            if ($f[0].StartsWith($current, $ignoreCase)) {
                [System.Management.Automation.CompletionResult]::new(
                    $f[0], $f[0], 'ParameterName', $f[1])
            }
        }
        return
    }
    if ($argument) { return }
    foreach ($sub in $entry.Subcommands) {
        if ($sub[0].StartsWith($current, $ignoreCase)) {
            [System.Management.Automation.CompletionResult]::new(
                $sub[0], $sub[0], 'ParameterValue', $sub[1])
        }
    }
}
)";

}  // namespace

std::string powershellCompletion(const std::vector<CommandDoc>& tree) {
  std::string out =
      "# PowerShell completion for quarn, generated by gendoc from the command tree.\n"
      "# Load it from your profile:  . <folder>\\quarn.ps1\n"
      "\n"
      "Register-ArgumentCompleter -Native -CommandName 'quarn', 'quarn.exe' -ScriptBlock {\n"
      "    param($wordToComplete, $commandAst, $cursorPosition)\n"
      "\n"
      "    # Per command path: subcommands and flags with their help, and the\n"
      "    # flags that take a value.\n"
      "    $commands = @{\n";
  for (const CommandDoc& cmd : tree)
    out += entry(cmd);
  // Ends $commands and opens $choices, which stays open until kMain.
  out +=
      "    }\n"
      "    $choices = @{\n";
  out += choices(tree);
  out += kMain;
  return out;
}

}  // namespace quarn::gendoc
