// The tables of the report: times against the baselines, peak memory by
// input size, instructions per record.
#include "bench/tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

namespace wm::bench {
namespace {

constexpr long kRssLimitKiB = 2 * 1024;
// The kernel adds each CPU's count of resident pages into a process's total
// in batches of 32 pages, so a peak is seen only to within 128 KiB. From the
// middle size to the largest, where every stream buffer is already full, a
// flat program's peak stays put or moves by that one step; one that kept
// 4 bytes for each of the 32,767 further records would move by two.
constexpr long kFlatSlackKiB = 128;
// Instructions per record, from the middle size to the largest, may exceed
// those from the smallest to the middle by this share: a buffer's refills
// fall a little differently on each stretch, nothing that grows with the
// input does.
constexpr double kFlatInstructionsSlack = 0.05;

std::string signed_grouped(long n) {
  return (n < 0 ? "-" : "+") + grouped(static_cast<std::uint64_t>(n < 0 ? -n : n));
}

std::string fixed(double v, int places) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", places, v);
  return text;
}

// 1.2 as "1.2", 1.15 as "1.15".
std::string target_text(double target) {
  const bool tenths = std::abs(target * 10 - std::round(target * 10)) < 1e-9;
  return fixed(target, tenths ? 1 : 2);
}

std::string kib(long n) { return grouped(static_cast<std::uint64_t>(n)) + " KiB"; }

std::string status_cell(const Subject& s) {
  const int status = status_of(s);
  std::string cell = status == -2 ? "varied" : status == -1 ? "killed" : std::to_string(status);
  if (!status_ok(s)) {
    cell += " (wanted " + std::to_string(s.command.expected_status) + ")";
  }
  return cell;
}

std::string instructions_cell(const Subject& s) {
  return s.instructions ? grouped(*s.instructions) : "not counted";
}

std::vector<std::string> groups_of(const std::vector<Case>& cases) {
  std::vector<std::string> groups;
  for (const Case& c : cases) {
    if (std::find(groups.begin(), groups.end(), c.group) == groups.end()) {
      groups.push_back(c.group);
    }
  }
  return groups;
}

void time_table(const std::vector<Case>& cases, std::ostringstream& out, Tables& t) {
  out << "| program | input | exit | processor time | wall time | peak RSS | baseline | "
         "its processor time | its wall time | ratio | wall-time ratio | target | |\n"
      << "|---|---|---|---:|---:|---:|---|---:|---:|---:|---:|---:|---|\n";
  for (const Case& c : cases) {
    bool first = true;
    for (const Baseline& b : c.baselines) {
      // Judged as printed, to two places: run-to-run noise is larger than
      // the places dropped, and a row must not read 1.10× and "MISSED".
      const double ratio =
          std::round(median_ratio(c.subject, b.subject, &Sample::cpu_ms) * 100) / 100;
      const double wall_ratio = median_ratio(c.subject, b.subject, &Sample::ms);
      std::string verdict;
      if (!status_ok(c.subject) || !status_ok(b.subject)) {
        verdict = "bad exit status";
      } else if (b.target > 0) {
        verdict = ratio <= b.target ? "met" : "MISSED";
      }
      if (!verdict.empty() && verdict != "met") t.all_met = false;
      if (first) {
        out << "| `" << command_line(c.subject) << "`" << c.note << " | " << c.input << " | "
            << status_cell(c.subject) << " | " << fixed(median_cpu_ms(c.subject), 2) << " ms | "
            << fixed(median_ms(c.subject), 2) << " ms | " << kib(peak_rss(c.subject)) << " | ";
      } else {
        out << "| | | | | | | ";
      }
      out << b.subject.label;
      if (!status_ok(b.subject)) out << " (exit " << status_cell(b.subject) << ")";
      out << " | " << fixed(median_cpu_ms(b.subject), 2) << " ms | "
          << fixed(median_ms(b.subject), 2) << " ms | " << fixed(ratio, 2) << "× | "
          << fixed(wall_ratio, 2) << "× | "
          << (b.target > 0 ? "≤ " + target_text(b.target) + "×" : "—") << " | " << verdict
          << " |\n";
      first = false;
    }
  }
}

// Peak memory of each program over the sizes of its input, smallest first.
void memory_table(const std::vector<Case>& cases, std::ostringstream& out, Tables& t) {
  out << "\n| program | peak RSS by input size | growth, middle to largest | "
         "target | |\n"
      << "|---|---|---:|---|---|\n";
  for (const std::string& g : groups_of(cases)) {
    std::vector<long> rss;
    std::string sizes;
    for (const Case& c : cases) {
      if (c.group != g) continue;
      rss.push_back(peak_rss(c.subject));
      sizes += (sizes.empty() ? "" : "; ") + c.input + ": " + kib(rss.back());
    }
    const long growth = rss.size() > 1 ? rss.back() - rss[rss.size() - 2] : 0;
    const bool met =
        *std::max_element(rss.begin(), rss.end()) <= kRssLimitKiB && growth <= kFlatSlackKiB;
    if (!met) t.all_met = false;
    out << "| `" << g << "` | " << sizes << " | " << signed_grouped(growth) << " KiB | ≤ "
        << kRssLimitKiB / 1024 << " MiB; growth ≤ " << kFlatSlackKiB << " KiB | "
        << (met ? "met" : "MISSED") << " |\n";
  }
}

// Instructions of each run, and per record of the input from one size to
// the next: what a record costs once the start-up is paid. Flat when the
// cost of the records from the middle size to the largest is that of those
// from the smallest to the middle.
void instructions_table(const std::vector<Case>& cases, std::ostringstream& out, Tables& t) {
  out << "\n| program | input | instructions | per record, from the size before | "
         "first baseline | its instructions | |\n"
      << "|---|---|---:|---:|---|---:|---|\n";
  for (const std::string& g : groups_of(cases)) {
    const Case* before = nullptr;
    std::optional<double> first_step;
    for (const Case& c : cases) {
      if (c.group != g) continue;
      std::string per_record = "—";
      std::string verdict;
      if (before != nullptr) {
        if (c.subject.instructions && before->subject.instructions) {
          const double step = (static_cast<double>(*c.subject.instructions) -
                               static_cast<double>(*before->subject.instructions)) /
                              (c.records - before->records);
          per_record = fixed(step, 1) + " " + c.unit;
          if (!first_step) {
            first_step = step;
          } else {
            const bool flat = step <= *first_step * (1 + kFlatInstructionsSlack);
            verdict = flat ? "flat" : "GROWS";
            if (!flat) t.all_met = false;
          }
        } else {
          verdict = "NOT COUNTED";
          t.all_met = false;
        }
      }
      const Subject& base = c.baselines.front().subject;
      out << "| `" << command_line(c.subject) << "`" << c.note << " | " << c.input << " | "
          << instructions_cell(c.subject) << " | " << per_record << " | " << base.label << " | "
          << instructions_cell(base) << " | " << verdict << " |\n";
      before = &c;
    }
  }
}

}  // namespace

std::string grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string command_line(const Subject& s) {
  std::string line = s.command.exe.filename().string();
  for (const std::string& a : s.command.args) line += " " + a;
  return line;
}

Tables tabulate(const std::vector<Case>& cases) {
  Tables t;
  std::ostringstream out;
  time_table(cases, out, t);
  memory_table(cases, out, t);
  instructions_table(cases, out, t);
  t.text = out.str();
  return t;
}

}  // namespace wm::bench
