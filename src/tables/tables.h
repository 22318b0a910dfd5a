// Game data tables. Least form: the front end's story and roster tables as
// the story's line-up calls take them; nothing is loaded into them yet, so
// they hold no tournaments, schedules, opponents or loadouts.
#pragma once

struct StoryTables {};
struct RosterTables {};
