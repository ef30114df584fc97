-- Neovim as the client of morvik-convert --lsp: open MORVIK_FILE, wait for the
-- diagnostics, apply the fix-all code action, write the file, and see the diagnostics
-- go. Leaves with status 1 and a line on standard error when a step fails.
local program = os.getenv('MORVIK_CONVERT')
local path = os.getenv('MORVIK_FILE')
local options = vim.fn.json_decode(os.getenv('MORVIK_OPTIONS'))

local function fail(message)
  io.stderr:write('neovim_fixall: ' .. message .. '\n')
  vim.cmd('cquit 1')
end

vim.cmd('edit ' .. vim.fn.fnameescape(path))
local buffer = vim.api.nvim_get_current_buf()
local client_id = vim.lsp.start_client({
  name = 'morvik',
  cmd = { program, '--lsp' },
  root_dir = vim.fn.fnamemodify(path, ':h'),
  init_options = options,
})
if not client_id then
  fail('the server did not start')
end
vim.lsp.buf_attach_client(buffer, client_id)

if not vim.wait(20000, function() return #vim.diagnostic.get(buffer) > 0 end, 20) then
  fail('no diagnostics came')
end

local params = {
  textDocument = { uri = vim.uri_from_bufnr(buffer) },
  range = { start = { line = 0, character = 0 }, ['end'] = { line = 0, character = 0 } },
  context = { diagnostics = {}, only = { 'source.fixAll' } },
}
local responses = vim.lsp.buf_request_sync(buffer, 'textDocument/codeAction', params, 20000)
local client = vim.lsp.get_client_by_id(client_id)
local applied = 0
for _, response in pairs(responses or {}) do
  for _, action in ipairs(response.result or {}) do
    if action.kind == 'source.fixAll.morvik' then
      vim.lsp.util.apply_workspace_edit(action.edit, client.offset_encoding)
      applied = applied + 1
    end
  end
end
if applied ~= 1 then
  fail('expected one fix-all action, got ' .. applied)
end
vim.cmd('write')

if not vim.wait(20000, function() return #vim.diagnostic.get(buffer) == 0 end, 20) then
  fail('diagnostics are left after the fix-all')
end
vim.lsp.stop_client(client_id)
vim.wait(5000, function() return vim.lsp.get_client_by_id(client_id) == nil end, 20)
vim.cmd('qall!')
