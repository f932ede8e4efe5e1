# bash completion of korvane-sync: its options (those of --help), a number
# for --jobs, all for --formats, a file for --log and --profile, folders for INPUT_FOLDER and
# OUTPUT_FOLDER.
# Needs nothing of the bash-completion package.
_korvane_sync() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  case $prev in
    -j | --jobs)
      mapfile -t COMPREPLY < <(compgen -W "1 2 4 8 $(nproc 2>/dev/null)" -- "$cur")
      return
      ;;
    --formats)
      mapfile -t COMPREPLY < <(compgen -W "all" -- "$cur")
      return
      ;;
    --quality)
      mapfile -t COMPREPLY < <(compgen -W "0 1 2 3 4 5 6 7 8 9" -- "$cur")
      return
      ;;
    --log | --profile)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "-h --help -j --jobs --log -n --dry-run -u --update -w --wait -y --yes --art --playlists --fat-names --verify --formats --quality --profile --version" -- "$cur")
  else
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  fi
}
complete -F _korvane_sync korvane-sync
