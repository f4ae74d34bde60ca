// The files of one bot that differ from the template's new version as the user changed them, with
// their contents for the compare window, and the user's decision on each written through the
// bot's writer.
#pragma once

#include <QByteArray>
#include <memory>
#include <vector>

#include "bots/template_update.h"

namespace morvane::bots {

// One file the update keeps, merges or leaves as a conflict.
struct ComparedFile {
    UpdateAction action = UpdateAction::Keep;  // Keep, Merge or Conflict
    const SourceFile* source = nullptr;
    QByteArray mine;    // the user's file
    QByteArray theirs;  // the new version
    // Merge: the merge; Conflict: the merge with each conflict marked; Keep: nothing.
    QByteArray merged;
    bool binary = false;

    const NativeName& relative() const { return source->relative; }
};

struct Comparison {
    std::shared_ptr<const UpdateSources> sources;
    NativeName name;                   // the bot's folder name
    platform::EntryIdentity identity;  // the very folder read
    std::vector<ComparedFile> files;   // in the list's order
};

// Reads the bot held as `bot` against the sources; changes nothing but what planning learns.
Comparison compare_bot(const platform::Folder& bot, const NativeName& name,
                       const std::filesystem::path& bot_path,
                       std::shared_ptr<const UpdateSources> sources, records::Ledger& ledger);

enum class Decision {
    Mine,     // "Manter o meu": the file stays; the new version becomes its ancestor
    Theirs,   // "Usar o do modelo": the new version, the tool's file again
    Content,  // "Usar a mesclagem": the merge, or the conflicts decided block by block
};

struct Decided {
    const ComparedFile* file = nullptr;
    Decision decision = Decision::Mine;
    QByteArray content;  // Content: what is written
};

// Writes each decision, only while the file still holds what the comparison read (kept and
// named otherwise: ChangedMeanwhile), and records it; what is written is on the disk before it
// takes its place.
// With `changes`, each file written is told there for the undo.
std::vector<UpdateFailure> apply_decisions(writer::BotWriter& writer,
                                           const std::vector<Decided>& decisions,
                                           records::Ledger& ledger,
                                           records::ChangedBot* changes = nullptr);

}  // namespace morvane::bots
