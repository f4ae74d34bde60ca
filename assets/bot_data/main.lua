-- Morvane bot: entry script loaded by the client's bot module.
-- Loads the storage profile, then the modules below in order.
local modules = { "scripts/heal", "scripts/loot", "scripts/alarms" }
for _, name in ipairs(modules) do
  dofile(name .. ".lua")
end
