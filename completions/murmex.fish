# fish completion for murmex: the commands, each command's flags with the help text the
# program prints, the values of --source, --visibility and --picker, and file names for
# --path and --config.

complete -c murmex -f

# Commands, offered until one is given.
complete -c murmex -n __fish_use_subcommand -a login -d 'Authenticate and store API token'
complete -c murmex -n __fish_use_subcommand -a config -d 'Show config values'
complete -c murmex -n __fish_use_subcommand -a import -d 'Import a transcript'
complete -c murmex -n __fish_use_subcommand -a help -d 'Show the help of a command'
complete -c murmex -n '__fish_seen_subcommand_from help; and not __fish_seen_subcommand_from login config import' -a 'login config import'

# Root flags, accepted after any command too.
complete -c murmex -s h -l help -d 'Show context-sensitive help.'
complete -c murmex -l version -d 'Print version and exit'

# login
complete -c murmex -n '__fish_seen_subcommand_from login' -s c -l config -r -F -d 'path to config file'
complete -c murmex -n '__fish_seen_subcommand_from login' -l host -x -d 'base URL for murmex'
complete -c murmex -n '__fish_seen_subcommand_from login' -l label -x -d 'label for the API token'
complete -c murmex -n '__fish_seen_subcommand_from login' -l no-browser -d 'skip opening the browser'

# config
complete -c murmex -n '__fish_seen_subcommand_from config' -s c -l config -r -F -d 'path to config file'

# import
complete -c murmex -n '__fish_seen_subcommand_from import' -s c -l config -r -F -d 'path to config file'
complete -c murmex -n '__fish_seen_subcommand_from import' -s s -l source -x -a 'codex claude pi' -d 'codex, claude, or pi'
complete -c murmex -n '__fish_seen_subcommand_from import' -l path -r -F -d 'path to file'
complete -c murmex -n '__fish_seen_subcommand_from import' -l visibility -x -a 'private unlisted public' -d 'private, unlisted, or public'
complete -c murmex -n '__fish_seen_subcommand_from import' -l title -x -d 'override transcript title'
complete -c murmex -n '__fish_seen_subcommand_from import' -l host -x -d 'base URL for murmex'
complete -c murmex -n '__fish_seen_subcommand_from import' -l match -x -d 'filter logs by substring'
complete -c murmex -n '__fish_seen_subcommand_from import' -l picker -x -a 'tui auto fzf' -d 'tui or fzf'
complete -c murmex -n '__fish_seen_subcommand_from import' -l all -d 'scan all logs'
